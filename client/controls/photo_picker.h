#pragma once
// The open dialog through which the user picks photos: several files at once, JPEG files (.jpg
// and .jpeg in any letter case) listed first, all files on request, opened in a given folder.
// User-interface thread; a cancelled dialog gives no paths.
#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

namespace Client {

// The filter list: "JPEG Files" (.jpg and .jpeg in any letter case), then "All Files".
QStringList PhotoPickerFilters();
// The dialog, prepared but not shown, opened in `folder` (when not empty), a child of the active
// window (or of the owner); the caller holds it in a QPointer and deletes it when done (its
// parent may end it first).
QFileDialog* MakePhotoPicker(QWidget* owner, const QString& folder = {});
// The names typed into the dialog's name box: one name, or each name between quotes.
QStringList TypedNames(const QString& text);
// The files an accepted dialog was given: those it selected, then every typed name it left out
// (the dialog drops typed names its filter hides when some others match it), as absolute paths.
QStringList ChosenFiles(const QFileDialog& dialog);
// Shows the dialog modally over the active window; the chosen paths, empty when cancelled.
QStringList PickPhotos(QWidget* owner, const QString& folder = {});

}  // namespace Client
