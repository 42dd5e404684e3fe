#include "client/controls/photo_picker.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>

namespace Client {

QStringList PhotoPickerFilters() {
    // Character sets keep the patterns free of letter case in every file dialog; the dialog shows
    // the names only.
    return {QStringLiteral("JPEG Files (*.[jJ][pP][gG] *.[jJ][pP][eE][gG])"),
            QStringLiteral("All Files (*)")};
}

QFileDialog* MakePhotoPicker(QWidget* owner, const QString& folder) {
    QWidget* parent = QApplication::activeWindow() ? QApplication::activeWindow() : owner;
    auto* dialog = new QFileDialog(parent);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setNameFilters(PhotoPickerFilters());
    dialog->selectNameFilter(PhotoPickerFilters().front());
    if (!folder.isEmpty()) {
        dialog->setDirectory(folder);
    }
    return dialog;
}

QStringList PickPhotos(QWidget* owner, const QString& folder) {
    // The dialog runs its own event loop: its parent, and with it the dialog, may be gone when it
    // returns.
    const QPointer<QFileDialog> dialog = MakePhotoPicker(owner, folder);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    const QStringList files = accepted && dialog ? dialog->selectedFiles() : QStringList();
    delete dialog.data();
    return files;
}

}  // namespace Client
