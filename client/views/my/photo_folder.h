#pragma once
// Where the photo picker opens: in the folder the user last picked photos from, kept as the
// program key's "PhotoFolder" text in the settings store, else in the user's Pictures folder
// (XDG), else in the home folder. User-interface thread; a store that cannot be read or written
// is logged and changes nothing.
#include <QString>
#include <QStringList>

class QWidget;

namespace Client {

// The folder the picker opens in now.
QString PhotoPickerFolder();
// Keeps the folder of the first picked file for the next pick; nothing for no files.
void RememberPhotoFolder(const QStringList& picked);
// The photo list's picker: the dialog opened in PhotoPickerFolder, its folder remembered.
QStringList PickPhotosInLastFolder(QWidget* owner);

}  // namespace Client
