// The photo list's part in what happens to the account's photos elsewhere: the account context
// has let go of photos a poll found gone from the service, or taken photos a read of the
// account's list found added, and the rows follow, each change in one pass over the list.
#include <unordered_set>

#include "client/views/my/photos_list.h"
#include "logic/account/context/user_context.h"
#include "logic/model/record.h"
#include "logic/model/record_stream.h"

namespace Client {

void MyLumivaleMyPhotosList::OnEvent(const Logic::Event::RecordsGone& event) {
    if (Repost(event)) {
        return;
    }
    const auto context = Context();
    if (!context || event.GetAccount() != context->GetUid()) {
        return;  // only the account's own photos are listed
    }
    RemoveGone(std::make_shared<std::vector<std::shared_ptr<Logic::Record>>>(event.GetRecords()));
}

void MyLumivaleMyPhotosList::OnEvent(const Logic::Event::RecordsAdded& event) {
    if (Repost(event)) {
        return;
    }
    const auto context = Context();
    if (!context || event.GetAccount() != context->GetUid()) {
        return;
    }
    AppendAdded(std::make_shared<std::vector<std::shared_ptr<Logic::Record>>>(event.GetRecords()));
}

void MyLumivaleMyPhotosList::RemoveGone(
    const std::shared_ptr<std::vector<std::shared_ptr<Logic::Record>>>& gone) {
    if (DeferWhileListing([this, gone] { RemoveGone(gone); })) {
        return;
    }
    // The rows hold the very records the account context let go.
    std::unordered_set<const Logic::Record*> records;
    records.reserve(gone->size());
    for (const auto& record : *gone) {
        records.insert(record.get());
    }
    if (tiles_->RemoveRecords(records) > 0) {
        UpdateEmptyOverlay();
    }
}

void MyLumivaleMyPhotosList::AppendAdded(
    const std::shared_ptr<std::vector<std::shared_ptr<Logic::Record>>>& added) {
    if (DeferWhileListing([this, added] { AppendAdded(added); })) {
        return;
    }
    const auto context = Context();
    if (!context || !listed_) {
        return;  // released: the next listing reads them
    }
    // The photos the account still holds, less those a listing made since has rows for already.
    std::unordered_set<const Logic::Record*> fresh;
    fresh.reserve(added->size());
    for (const auto& record : *added) {
        if (record && context->FindRecord(record) == record) {
            fresh.insert(record.get());
        }
    }
    for (const auto& tile : tiles_->Tiles()) {
        if (fresh.empty()) {
            break;
        }
        fresh.erase(tile.record.get());
    }
    // After the rows, in the order the list gave them, as a listing would place them.
    std::vector<photo_tiles::TileModel::Tile> rows;
    for (const auto& record : *added) {
        if (fresh.erase(record.get()) != 0) {
            rows.push_back({nullptr, 0, record});
        }
    }
    if (!rows.empty()) {
        tiles_->Append(std::move(rows));
        UpdateEmptyOverlay();
    }
}

void MyLumivaleMyPhotosList::DropTilesNotHeld() {
    const auto context = Context();
    if (!context) {
        return;
    }
    for (int row = TileCount() - 1; row >= 0; --row) {
        const auto& record = tiles_->At(row).record;
        if (record && context->FindRecord(record) != record) {
            tiles_->Remove(row);
        }
    }
    UpdateEmptyOverlay();
}

}  // namespace Client
