/*
 * Feeds photo tiles to a Qt list view, draws their pictures on a worker and paints the cells. A
 * paint asks data(), which returns a cached image or records a wish; ServeWanted turns wishes into
 * jobs, and Drawn caches the result and makes the view ask again. drawing_ keeps the current
 * ticket for each id, so results of outdated requests are dropped. ListLater fills the rows in two
 * steps on a second worker, with listings_ as the matching guard.
 */
#include "client/views/my/photo_tile_model.h"

#include <QPainter>
#include <algorithm>
#include <exception>

#include "client/views/my/photo_tiles.h"
#include "core/format.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "logic/model/record.h"
#include "logic/model/record_stream.h"
#include "logic/model/record_stream_type.h"

namespace Client::photo_tiles {

namespace {

const QColor kSelectionFrame(255, 194, 14);
const QColor kSelectionTop(255, 226, 140);
const QColor kSelectionBottom(234, 175, 0);

// The tile of a source, drawn on a worker: the file's picture, the placeholder when there is
// none or it cannot be read.
QImage DrawTile(const TileModel::Source& source) {
    // Nothing thrown may leave the worker's job. A failure gives a null image, which Drawn does
    // not cache, so a later paint can ask again.
    try {
        QImage picture;
        if (!source.path.isEmpty()) {
            picture = ReadTilePicture(source.path);
            if (picture.isNull()) {
                core::log::write(2, core::format(L"MyLumivaleMyPhotosList: cannot read '%s'.",
                                                 ToWidePath(source.path)));
            }
        }
        if (picture.isNull()) {
            picture = PlaceholderPicture();
        }
        return RenderTile(picture, source.rotation, source.pending);
    } catch (const std::exception& error) {
        core::log::write(1, core::format(L"MyLumivaleMyPhotosList: a tile was not drawn: %s",
                                         core::utf8_to_wide(error.what())));
    } catch (...) {
        core::log::write(1, std::wstring(L"MyLumivaleMyPhotosList: a tile was not drawn."));
    }
    return {};
}

}  // namespace

TileModel::TileModel(QObject* parent) : QAbstractListModel(parent) {
    // The placeholder is made here, on the interface thread, before any worker reads it.
    PlaceholderPicture();
    // Inserts use QCache's default cost of 1, so this limit is a number of tiles.
    drawn_.setMaxCost(kKeptTiles);
}

TileModel::~TileModel() = default;

void TileModel::WaitForDrawings() {
    lister_.WaitIdle();
    worker_.WaitIdle();
}

int TileModel::rowCount(const QModelIndex& parent) const {
    // The gap is not empty only while RemoveRecords runs. With 10 tiles and a gap from 3 to 5
    // there are 8 rows.
    return parent.isValid() ? 0 : static_cast<int>(tiles_.size() - (gapEnd_ - gapBegin_));
}

QVariant TileModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() ||
        (role != Qt::DecorationRole && role != IdRole)) {
        return {};  // asked about in the view's layout: no stream is looked up for it
    }
    const Tile& tile = At(index.row());
    if (role == Qt::DecorationRole) {
        // The pointer belongs to the cache and a later insert may delete it, so the image is
        // returned as a copy, which shares its pixels.
        if (const QImage* drawn = drawn_.object(tile.id)) {
            return *drawn;
        }
        // Until the drawing arrives the view gets a null image, and dataChanged brings it back
        // here.
        Want(tile.id, index.row());
        return QImage();
    }
    if (role == IdRole) {
        return tile.id;
    }
    return {};
}

// Records one request per id: while an id is in drawing_, further paints add nothing. The ticket
// tells this request from a later one for the same id.
void TileModel::Want(int id, int row) const {
    if (drawing_.count(id) != 0) {
        return;
    }
    const unsigned ticket = ++tickets_;
    drawing_.emplace(id, ticket);
    ++asked_;
    wanted_.push_back({id, row, ticket});
    // One queued call serves the wishes gathered until it runs: a paint that misses 12 tiles leads
    // to 12 entries but one ServeWanted.
    if (!serveQueued_) {
        // Served once the paint that asked has ended: finding a source may queue a download.
        serveQueued_ = true;
        QMetaObject::invokeMethod(
            const_cast<TileModel*>(this), [this] { const_cast<TileModel*>(this)->ServeWanted(); },
            Qt::QueuedConnection);
    }
}

void TileModel::ServeWanted() {
    // The flag is cleared and the list taken out before the loop, so a wish made while serving
    // goes into a fresh list and queues a call of its own.
    serveQueued_ = false;
    const std::vector<Wanted> wanted = std::exchange(wanted_, {});
    for (const Wanted& want : wanted) {
        const auto asked = drawing_.find(want.id);
        if (asked == drawing_.end() || asked->second != want.ticket) {
            continue;  // released or redrawn since
        }
        const int row = FindRow(want.id, want.row);
        const auto source = row >= 0 && sourceOf_ ? sourceOf_(At(row)) : std::nullopt;
        if (!source) {
            // Without a source the request is forgotten, so a later paint of the tile can ask
            // again.
            drawing_.erase(asked);
            continue;
        }
        // Drawn on the worker from plain data; the tile comes back to the interface thread.
        worker_.Post([this, ticket = want.ticket, id = want.id, row,
                      path = source->path.toStdString(), rotation = source->rotation,
                      pending = source->pending]() -> TileWorker::Finish {
            // The path is rebuilt from the job's own std::string, so the worker shares no QString
            // data with the interface thread.
            QImage tile = DrawTile({QString::fromStdString(path), rotation, pending});
            return
                [this, ticket, id, row, tile = std::move(tile)] { Drawn(ticket, id, row, tile); };
        });
    }
}

void TileModel::Drawn(unsigned ticket, int id, int row, const QImage& tile) {
    const auto asked = drawing_.find(id);
    if (asked == drawing_.end() || asked->second != ticket) {
        return;  // released, listed again or redrawn since
    }
    // Erased before the image is checked, so a failed drawing does not block the id for good.
    drawing_.erase(asked);
    // Rows may have moved while the worker drew, so the old row serves only as a hint.
    row = FindRow(id, row);
    if (row < 0 || tile.isNull()) {
        return;
    }
    // The cache takes ownership of the new image and may evict others to stay within its limit.
    drawn_.insert(id, new QImage(tile));
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {Qt::DecorationRole});
}

// Tries the remembered row first to spare a search through the tiles. If two rows above were
// removed, a hint of 7 fails and the search finds row 5; an id that is gone gives -1.
int TileModel::FindRow(int id, int hint) const {
    if (hint >= 0 && hint < rowCount() && At(hint).id == id) {
        return hint;
    }
    return RowOf(id);
}

// Maps a row to its tile and looks the thumbnail stream up on first use, so rows not asked about
// cost no lookup. The caller must pass a valid row. With a gap from 3 to 5, row 2 is tile 2 and
// row 3 is tile 5. A record without a stream gets id -1 and is tried again at the next call.
const TileModel::Tile& TileModel::At(int row) const {
    auto at = static_cast<std::size_t>(row);
    Tile& tile = tiles_[at < gapBegin_ ? at : at + (gapEnd_ - gapBegin_)];
    if (!tile.stream && tile.record) {
        tile.stream = tile.record->GetStream(Logic::RecordStreamType::Thumb);
        tile.id = tile.stream ? tile.stream->GetId() : -1;
        ++lookedUp_;
    }
    return tile;
}

// Cancels and outdates the work for the current rows: the raised count rejects listings under way,
// and the emptied drawing_ rejects drawings. The rows themselves stay, so a caller has to replace
// them within the same model reset.
void TileModel::ForgetTiles() {
    worker_.Clear();
    lister_.Clear();
    ++listings_;
    listing_ = false;
    wanted_.clear();
    drawing_.clear();
    drawn_.clear();
    asked_ = 0;
    lookedUp_ = 0;
}

void TileModel::Reset(std::vector<Tile> tiles) {
    beginResetModel();
    ForgetTiles();
    tiles_ = std::move(tiles);
    endResetModel();
}

void TileModel::ListLater(Lister head, Lister whole, std::function<void(bool whole)> listed) {
    Release();
    // Read after Release, which raised the count; an earlier value would make this very listing
    // stale. listing_ is set after it too, because Release clears it.
    const unsigned ticket = listings_;
    listing_ = true;
    // Made on the worker; a listing made stale meanwhile lets its references go there too.
    const auto listLater = [this, ticket](Lister lister, auto take) {
        lister_.Post([this, ticket, lister = std::move(lister),
                      take = std::move(take)]() mutable -> TileWorker::Finish {
            auto tiles = std::make_shared<std::vector<Tile>>(lister());
            // Stale tiles are dropped here, where the shared vector dies with the job.
            if (ticket != listings_) {
                return {};
            }
            return [this, ticket, tiles, take = std::move(take)]() mutable {
                if (ticket == listings_) {  // else listed again or released since
                    take(std::move(*tiles));
                }
            };
        });
    };
    auto takeWhole = [this, listed](std::vector<Tile> tiles) {
        // Cleared before the rows change, so code reacting to the change sees the listing as
        // finished.
        listing_ = false;
        TakeWhole(std::move(tiles));
        if (listed) {
            listed(true);
        }
    };
    listLater(std::move(head), [this, listLater, whole = std::move(whole), listed,
                                takeWhole = std::move(takeWhole)](std::vector<Tile> tiles) mutable {
        beginResetModel();
        tiles_ = std::move(tiles);
        endResetModel();
        if (listed) {
            listed(false);
        }
        // Posted once the head is shown, which fixes the order. If the callback just released the
        // model, this job still carries the old ticket and its result is dropped.
        listLater(std::move(whole), std::move(takeWhole));
    });
}

// Appends when the full list starts with the very records already shown, which keeps drawn tiles
// and the view's state; else it resets. With 20 rows shown and 500 listed, rows 20 to 499 are
// inserted. The size test comes first because std::equal would otherwise read past the end of a
// shorter list.
void TileModel::TakeWhole(std::vector<Tile> whole) {
    const std::size_t shown = tiles_.size();
    const bool same = shown <= whole.size() &&
                      std::equal(tiles_.begin(), tiles_.end(), whole.begin(),
                                 [](const Tile& a, const Tile& b) { return a.record == b.record; });
    if (!same) {
        beginResetModel();
        ForgetTiles();
        tiles_ = std::move(whole);
        endResetModel();
        return;
    }
    // An insertion of no rows would have its last row before its first, which Qt does not allow.
    if (shown == whole.size()) {
        return;
    }
    beginInsertRows({}, static_cast<int>(shown), static_cast<int>(whole.size()) - 1);
    tiles_.insert(tiles_.end(),
                  std::make_move_iterator(whole.begin() + static_cast<std::ptrdiff_t>(shown)),
                  std::make_move_iterator(whole.end()));
    endInsertRows();
}

void TileModel::Release() {
    beginResetModel();
    ForgetTiles();
    tiles_ = {};
    endResetModel();
}

void TileModel::Append(Tile tile) {
    const int row = rowCount();
    beginInsertRows({}, row, row);
    tiles_.push_back(std::move(tile));
    endInsertRows();
}

void TileModel::Append(std::vector<Tile> tiles) {
    if (tiles.empty()) {
        return;
    }
    const int row = rowCount();
    // Qt takes an inclusive last row: 3 tiles added to 5 rows are rows 5 to 7.
    beginInsertRows({}, row, row + static_cast<int>(tiles.size()) - 1);
    tiles_.insert(tiles_.end(), std::make_move_iterator(tiles.begin()),
                  std::make_move_iterator(tiles.end()));
    endInsertRows();
}

void TileModel::Remove(int row) {
    if (row < 0 || row >= rowCount()) {
        return;
    }
    beginRemoveRows({}, row, row);
    // Only a tile whose stream was looked up has an id the cache could know. A drawing still under
    // way finds no row later and is dropped.
    if (const Tile& tile = tiles_[static_cast<std::size_t>(row)]; tile.stream) {
        drawn_.remove(tile.id);
    }
    tiles_.erase(tiles_.begin() + row);
    endRemoveRows();
}

// Returns how many rows went. For A B C D E with B, C and E named, rows 1 to 2 are removed first,
// D moves up to row 1, then row 2 (E) is removed, and the result is 3.
int TileModel::RemoveRecords(const std::unordered_set<const Logic::Record*>& records) {
    if (records.empty()) {
        return 0;
    }
    const std::size_t size = tiles_.size();
    const auto named = [&](std::size_t at) { return records.count(tiles_[at].record.get()) != 0; };
    // One pass from the first row: the rows kept move up over those removed, and each run of
    // neighbouring rows is told as it goes. Meanwhile the rows are the kept ones moved up
    // (tiles_[0, kept)) and those not reached yet (tiles_[next, size)): the gap between them is
    // no row.
    std::size_t kept = 0;
    std::size_t next = 0;
    while (next < size) {
        if (!named(next)) {
            if (kept != next) {
                tiles_[kept] = std::move(tiles_[next]);
            }
            ++kept;
            ++next;
            continue;
        }
        std::size_t end = next + 1;
        while (end < size && named(end)) {
            ++end;
        }
        // Set before the signal, because the view may ask for rows while it handles it. At E in
        // the example the gap is 2 to 4, so there are 3 rows and row 2 is still E.
        gapBegin_ = kept;
        gapEnd_ = next;
        const int first = static_cast<int>(kept);
        beginRemoveRows({}, first, first + static_cast<int>(end - next) - 1);
        for (std::size_t at = next; at < end; ++at) {
            if (const Tile& tile = tiles_[at]; tile.stream) {
                drawn_.remove(tile.id);
            }
        }
        // Widening the gap over the run is what removes its rows: the count has dropped by the
        // time endRemoveRows tells the view.
        gapEnd_ = next = end;
        endRemoveRows();
    }
    const auto removed = static_cast<int>(size - kept);
    // The leftovers are erased once at the end, which keeps the work linear however many runs
    // there were.
    tiles_.erase(tiles_.begin() + static_cast<std::ptrdiff_t>(kept), tiles_.end());
    gapBegin_ = gapEnd_ = 0;
    return removed;
}

void TileModel::Redraw(int row) {
    if (row < 0 || row >= rowCount()) {
        return;
    }
    const int id = At(row).id;
    drawn_.remove(id);
    // A drawing under way may be of the old picture: the next paint asks again.
    drawing_.erase(id);
    const QModelIndex changed = index(row);
    // Makes the view paint the row again, and that paint finds no image and asks with a new
    // ticket.
    emit dataChanged(changed, changed, {Qt::DecorationRole});
}

void TileModel::KeepAtLeast(int tiles) {
    // Including the present limit means a smaller request does not shrink the cache and evict
    // tiles.
    drawn_.setMaxCost(std::max({kKeptTiles, tiles, static_cast<int>(drawn_.maxCost())}));
}

bool TileModel::IsDrawn(int row) const {
    if (row < 0 || row >= rowCount()) {
        return false;
    }
    const int id = At(row).id;
    // A tile evicted from the cache counts as not drawn again.
    return drawn_.contains(id) && drawing_.count(id) == 0;
}

// Tiles whose stream was not looked up have no usable id and are passed over, so the search
// triggers no lookups.
int TileModel::RowOf(int id) const {
    const auto found = std::find_if(tiles_.begin(), tiles_.end(), [id](const Tile& tile) {
        return tile.stream && tile.id == id;
    });
    return found == tiles_.end() ? -1 : static_cast<int>(found - tiles_.begin());
}

int TileModel::RowOfStream(const Logic::RecordStream& stream) const {
    const int id = stream.GetId();
    const auto parent = stream.GetParent();
    const auto found = std::find_if(tiles_.begin(), tiles_.end(), [&](const Tile& tile) {
        // A tile not looked up yet is matched by its record instead, which finds the row without
        // fetching its stream.
        return tile.stream ? tile.id == id : parent && tile.record == parent;
    });
    return found == tiles_.end() ? -1 : static_cast<int>(found - tiles_.begin());
}

void TileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    const QRect bounds = option.rect;
    // Saved and restored around the cell, so the pen, brush and antialiasing of a selected tile do
    // not leak into the next one.
    painter->save();
    if ((option.state & QStyle::State_Selected) != 0) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(kSelectionFrame, 3.0));
        painter->setBrush(Qt::white);
        painter->drawRoundedRect(QRectF(bounds.adjusted(5, 5, -5, -5)), 3, 3);
        QLinearGradient gradient(0, bounds.top() + 6, 0, bounds.bottom() - 6);
        gradient.setColorAt(0, kSelectionTop);
        gradient.setColorAt(1, kSelectionBottom);
        painter->fillRect(bounds.adjusted(6, 6, -6, -6), gradient);
    }
    const QImage tile = index.data(Qt::DecorationRole).value<QImage>();
    if (!tile.isNull()) {
        // Centres the tile: a cell 10 pixels wider than the tile leaves 5 on each side. A tile not
        // drawn yet leaves just the selection, if any.
        painter->drawImage(bounds.left() + (bounds.width() - TileSize) / 2,
                           bounds.top() + (bounds.height() - TileSize) / 2, tile);
    }
    painter->restore();
}

QSize TileDelegate::sizeHint(const QStyleOptionViewItem& /*option*/,
                             const QModelIndex& /*index*/) const {
    return {TileSpacing, TileSpacing};
}

}  // namespace Client::photo_tiles
