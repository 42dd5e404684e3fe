#pragma once
// The open dialog through which the user picks photos: several files at once, JPEG files listed
// first, all files on request. User-interface thread; a cancelled dialog gives no paths.
#include <QStringList>

class QFileDialog;
class QWidget;

namespace Client {

// The filter list: "JPG Files (*.jpg)", then "All Files (*.*)".
QStringList PhotoPickerFilters();
// The dialog, prepared but not shown, a child of the active window (or of the owner); the caller
// holds it in a QPointer and deletes it when done (its parent may end it first).
QFileDialog* MakePhotoPicker(QWidget* owner);
// Shows the dialog modally over the active window; the chosen paths, empty when cancelled.
QStringList PickPhotos(QWidget* owner);

}  // namespace Client
