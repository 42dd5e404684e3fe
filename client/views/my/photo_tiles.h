#pragma once
// The tiles of the photo list: pure helpers (rotation texts, the selection's common title, which
// files may be added) and the tile drawing, a model of one row per listed "thumb" stream keyed by
// the stream's id (each row holds its stream and its drawn tile), and the delegate that paints a
// row's cached tile with the selection frame. User-interface thread; nothing here throws on its own
// account (an unreadable picture gives a placeholder tile).
#include <QAbstractListModel>
#include <QImage>
#include <QPixmap>
#include <QStringList>
#include <QStyledItemDelegate>
#include <memory>
#include <string>
#include <vector>

namespace Logic {
class Record;
class RecordStream;
}  // namespace Logic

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
// picture gives the frame alone.
QPixmap RenderTile(const QImage& picture, int rotation, bool pending);
// The picture of a "thumb" file read at the size it is drawn in a tile; null when unreadable.
QImage ReadTilePicture(const QString& path);
// The picture shown while a thumbnail is missing.
const QImage& PlaceholderPicture();

// The listed streams of the photo list: one row per stream, in list order, holding the stream,
// its id, the photo it was listed with and its drawn tile (drawn once per change, only copied
// when painting). Qt::DecorationRole gives the tile, IdRole the id. Interface thread; a row
// outside the list is ignored.
class TileModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int IdRole = Qt::UserRole + 1;

    struct Tile {
        std::shared_ptr<Logic::RecordStream> stream;
        int id = 0;
        QPixmap pixmap;
        // The photo as listed: a deleted photo's streams no longer name it.
        std::shared_ptr<Logic::Record> record;
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void Reset(std::vector<Tile> tiles);
    void Append(Tile tile);
    void Remove(int row);
    void SetPixmap(int row, const QPixmap& pixmap);
    // The row of the stream id; -1 when none.
    int RowOf(int id) const;
    const Tile& At(int row) const { return tiles_[static_cast<std::size_t>(row)]; }
    const std::vector<Tile>& Tiles() const { return tiles_; }

private:
    std::vector<Tile> tiles_;
};

// Paints a row of the photo list in its 122 x 122 cell: the rounded selection frame and its
// gradient when selected, then the row's cached tile centred. Interface thread; a row without a
// tile paints the frame alone.
class TileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace Client::photo_tiles
