#include "client/controls/photo_picker.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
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

QStringList TypedNames(const QString& text) {
    QStringList names;
    if (!text.contains(QLatin1Char('"'))) {
        if (!text.trimmed().isEmpty()) {
            names.push_back(text);
        }
        return names;
    }
    // Several names, each between quotes (as the dialog writes a selection of many).
    qsizetype at = 0;
    while ((at = text.indexOf(QLatin1Char('"'), at)) != -1) {
        const qsizetype end = text.indexOf(QLatin1Char('"'), at + 1);
        if (end == -1) {
            break;
        }
        if (end > at + 1) {
            names.push_back(text.mid(at + 1, end - at - 1));
        }
        at = end + 1;
    }
    return names;
}

QStringList ChosenFiles(const QFileDialog& dialog) {
    QStringList files = dialog.selectedFiles();
    // The dialog leaves out typed names that its filter does not show when others are shown: each
    // is given back here, after the others, so that it is taken or refused by name.
    if (const auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        const QDir folder = dialog.directory();
        for (const QString& name : TypedNames(edit->text())) {
            const QString path = QDir::cleanPath(folder.absoluteFilePath(name));
            if (!files.contains(path)) {
                files.push_back(path);
            }
        }
    }
    return files;
}

QStringList PickPhotos(QWidget* owner, const QString& folder) {
    // The dialog runs its own event loop: its parent, and with it the dialog, may be gone when it
    // returns.
    const QPointer<QFileDialog> dialog = MakePhotoPicker(owner, folder);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    const QStringList files = accepted && dialog ? ChosenFiles(*dialog) : QStringList();
    delete dialog.data();
    return files;
}

}  // namespace Client
