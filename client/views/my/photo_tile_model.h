#pragma once
// The rows of the photo list and the delegate that paints them. The model holds one row per
// listed photo (a pointer into the account's records, no copy of a photo); a row's "thumb" stream
// and its id are looked up only when the row is first needed (painted, chosen or named by its
// stream), so a listing touches no photo's streams. It draws tiles only for the rows the view
// paints: the first paint of a row asks its owner, once the interface thread is free again, where
// its picture comes from, and the model's worker thread reads and draws it (plain data in, a
// QImage out); the tile joins a bounded cache of drawn tiles, so scrolled-away tiles go and are
// drawn again when seen again. A large listing is made on a worker of its own (ListLater). Release
// drops every row and tile. Interface thread, except the tasks given to the worker; a result of
// an older listing, a release or a redraw is dropped. A failure in drawing is logged and gives
// the placeholder tile.
#include <QAbstractListModel>
#include <QCache>
#include <QImage>
#include <QStyledItemDelegate>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "client/views/my/tile_worker.h"

namespace Logic {
class Record;
class RecordStream;
}  // namespace Logic

namespace Client::photo_tiles {

class TileModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int IdRole = Qt::UserRole + 1;
    // The fewest drawn tiles kept; the list raises it to a few screens of its tiles.
    static constexpr int kKeptTiles = 256;

    struct Tile {
        // The photo's thumbnail stream and its id: empty until the row is first needed.
        std::shared_ptr<Logic::RecordStream> stream;
        int id = 0;
        // The photo as listed: a deleted photo's streams no longer name it.
        std::shared_ptr<Logic::Record> record;
    };
    // What a tile is drawn from: the local thumbnail file (empty for the placeholder), the
    // photo's turn in degrees and whether it waits for its upload.
    struct Source {
        QString path;
        int rotation = 0;
        bool pending = false;
    };
    // Answers where a row's picture comes from; nothing leaves the row undrawn for now, and it
    // is asked about again at its next paint. Called on the interface thread, never inside a
    // paint.
    using SourceOf = std::function<std::optional<Source>(const Tile&)>;
    // Makes the rows of a listing; run on the worker, it may read only what a std::mutex guards
    // (the record cache's lists), never a record's own fields.
    using Lister = std::function<std::vector<Tile>()>;

    explicit TileModel(QObject* parent = nullptr);
    ~TileModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    // Qt::DecorationRole gives the drawn tile (a null picture while it is being drawn), IdRole
    // the id.
    QVariant data(const QModelIndex& index, int role) const override;

    void SetSourceOf(SourceOf sourceOf) { sourceOf_ = std::move(sourceOf); }
    void Reset(std::vector<Tile> tiles);
    // Lets go of the rows and makes the new ones on the worker in two steps: the first rows
    // (`head`, a screen or more), shown as soon as they come, then all of them (`whole`), which
    // add the rest after the first when those are as they were, or take their place. `listed`
    // runs after each step, told whether it was the last. A later listing or Release drops them.
    void ListLater(Lister head, Lister whole, std::function<void(bool whole)> listed);
    // Whether a listing is being made on the worker (until all its rows have come).
    bool IsListing() const { return listing_; }
    // No rows and no tiles; drawings under way are dropped when they end.
    void Release();
    void Append(Tile tile);
    // Adds the rows after the others, told as one insertion.
    void Append(std::vector<Tile> tiles);
    void Remove(int row);
    // Removes the rows of the photos given (the records the rows were listed with), in one pass
    // over the rows, telling each run of neighbouring rows that goes as it comes (the view sees
    // the rows as they are at each step); answers how many went.
    int RemoveRecords(const std::unordered_set<const Logic::Record*>& records);
    // Forgets the row's tile: it is drawn again when next painted.
    void Redraw(int row);
    void KeepAtLeast(int tiles);
    // The row of the stream id among the rows looked up; -1 when none.
    int RowOf(int id) const;
    // The row of the stream: by its id, or by its photo for a row not looked up yet; -1 when none.
    int RowOfStream(const Logic::RecordStream& stream) const;
    // The row with its stream looked up.
    const Tile& At(int row) const;
    // The rows as they are: a row's stream may not be looked up yet (its record always is).
    const std::vector<Tile>& Tiles() const { return tiles_; }
    // How many rows had their stream looked up since the last listing.
    int LookedUpCount() const { return lookedUp_; }
    // How many tiles are drawn and kept, and how many rows were ever asked to be drawn since
    // the last listing.
    int DrawnCount() const { return static_cast<int>(drawn_.size()); }
    // Whether the row's tile is drawn as its photo is now (no drawing of it under way).
    bool IsDrawn(int row) const;
    int AskedCount() const { return asked_; }
    // Waits for the drawings and the listing under way and takes their results (tests).
    void WaitForDrawings();

private:
    struct Wanted {
        int id = 0;
        int row = 0;
        unsigned ticket = 0;
    };
    void Want(int id, int row) const;
    void ServeWanted();
    // A drawing's tile, taken only while its ticket is the row's latest.
    void Drawn(unsigned ticket, int id, int row, const QImage& tile);
    int FindRow(int id, int hint) const;
    // The rows of a listing's last step: the rest added after the rows shown, or all anew.
    void TakeWhole(std::vector<Tile> whole);
    void ForgetTiles();

    mutable std::vector<Tile> tiles_;
    // While RemoveRecords runs: tiles_[gapBegin_, gapEnd_) holds no row (moved or removed).
    std::size_t gapBegin_ = 0;
    std::size_t gapEnd_ = 0;
    mutable int lookedUp_ = 0;
    SourceOf sourceOf_;
    // The listing being made on the worker, known by its ticket.
    // The worker reads it too, to drop a listing made stale on its own thread.
    std::atomic<unsigned> listings_ = 0;
    bool listing_ = false;
    // The state of the lazy drawing: asked for by a paint, being drawn, drawn.
    mutable std::vector<Wanted> wanted_;
    // The ticket of each id asked to be drawn and not drawn yet.
    mutable std::map<int, unsigned> drawing_;
    mutable unsigned tickets_ = 0;
    mutable bool serveQueued_ = false;
    mutable int asked_ = 0;
    QCache<int, QImage> drawn_;
    // Last: they go first, and their threads with them, before anything their tasks' finishes
    // touch. Listings have a thread of their own, so a tile shown never waits behind a copy of
    // the account's list.
    TileWorker worker_;
    TileWorker lister_;
};

// Paints a row of the photo list in its 122 x 122 cell: the rounded selection frame and its
// gradient when selected, then the row's drawn tile centred. Interface thread; a row whose tile
// is not drawn yet paints the frame alone.
class TileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace Client::photo_tiles
