#pragma once
// The tiles of the photo list: pure helpers (rotation texts, the selection's common title, which
// files may be added) and the tile drawing (photo_tile_model.h holds the rows and draws their
// tiles off the interface thread). Interface thread, except the drawing, which any thread may
// do; nothing here throws on its own account (an unreadable picture gives a placeholder tile).
#include <QImage>
#include <QStringList>
#include <string>
#include <vector>

namespace Client::photo_tiles {

constexpr int TileSize = 102;
constexpr int TileSpacing = 122;  // 102 plus the truncated 20.4 addend

// The "rotation" attribute in degrees: the whole text must be a decimal integer that fits,
// anything else counts as 0.
int ParseRotation(const std::wstring& text);
// The angle normalised into (-180, 180].
int NormaliseRotation(long long degrees);
// The common title of the selected photos' titles (an empty title is a title like any other):
// empty when there are none or they differ.
std::wstring FoldTitles(const std::vector<std::wstring>& titles);

// Paths between the interface's texts and the logic's wide texts (through UTF-8).
std::wstring ToWidePath(const QString& path);
QString ToQtPath(const std::wstring& path);

// True when the file's name ends in .jpg or .jpeg (any case) and its content is a JPEG.
bool IsJpegPhoto(const QString& path);
// The chosen files that are not taken, by why: no .jpg or .jpeg file of this computer, a .jpg
// or .jpeg file that cannot be opened for reading, one holding nothing at all, or one whose
// content is not a JPEG picture.
struct RefusedPhotos {
    QStringList NotJpeg;
    QStringList Unreadable;
    QStringList Empty;
    QStringList NotAPicture;
};
// The photos among the chosen files, in order: JPEG photos only, each path once, none of those
// in `taken`; the others go to `refused` (when given).
QStringList AcceptPhotos(const QStringList& paths, const QStringList& taken,
                         RefusedPhotos* refused = nullptr);
// What the user is told about the refused files, each named by its file name; empty when none
// was refused.
QString RefusedPhotosText(const RefusedPhotos& refused);

// A 102 x 102 tile: the picture fitted without enlarging on a grey frame (hatched while the
// upload is pending), all turned clockwise by `rotation` degrees around the centre. A null
// picture gives the frame alone. Any thread.
QImage RenderTile(const QImage& picture, int rotation, bool pending);
// The picture of a "thumb" file read at the size it is drawn in a tile; null when unreadable.
// Any thread.
QImage ReadTilePicture(const QString& path);
// The picture shown while a thumbnail is missing; made first on the interface thread, then
// read on any.
const QImage& PlaceholderPicture();

}  // namespace Client::photo_tiles
