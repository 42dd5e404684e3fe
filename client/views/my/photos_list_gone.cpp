// The photo list's part in photos deleted elsewhere: the account context has let them go (a poll
// found them gone from the service), and their rows go in one pass over the list.
#include <unordered_set>

#include "client/views/my/photos_list.h"
#include "logic/account/context/user_context.h"
#include "logic/model/record.h"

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

}  // namespace Client
