#include "client/controls/photo_picker.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>

namespace Client {

QStringList PhotoPickerFilters() {
    return {QStringLiteral("JPG Files (*.jpg)"), QStringLiteral("All Files (*.*)")};
}

QFileDialog* MakePhotoPicker(QWidget* owner) {
    QWidget* parent = QApplication::activeWindow() ? QApplication::activeWindow() : owner;
    auto* dialog = new QFileDialog(parent);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilters(PhotoPickerFilters());
    dialog->selectNameFilter(PhotoPickerFilters().front());
    return dialog;
}

QStringList PickPhotos(QWidget* owner) {
    // The dialog runs its own event loop: its parent, and with it the dialog, may be gone when it
    // returns.
    const QPointer<QFileDialog> dialog = MakePhotoPicker(owner);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    const QStringList files = accepted && dialog ? dialog->selectedFiles() : QStringList();
    delete dialog.data();
    return files;
}

}  // namespace Client
