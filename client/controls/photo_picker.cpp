#include "client/controls/photo_picker.h"

#include <QApplication>
#include <QFileDialog>

namespace Client {

QStringList PhotoPickerFilters() {
    return {QStringLiteral("JPG Files (*.jpg)"), QStringLiteral("All Files (*.*)")};
}

std::unique_ptr<QFileDialog> MakePhotoPicker(QWidget* owner) {
    QWidget* parent = QApplication::activeWindow() ? QApplication::activeWindow() : owner;
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilters(PhotoPickerFilters());
    dialog->selectNameFilter(PhotoPickerFilters().front());
    return dialog;
}

QStringList PickPhotos(QWidget* owner) {
    auto dialog = MakePhotoPicker(owner);
    if (dialog->exec() != QDialog::Accepted) {
        return {};
    }
    return dialog->selectedFiles();
}

}  // namespace Client
