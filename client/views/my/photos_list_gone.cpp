// The photo list's part in photos deleted elsewhere: the account context has let them go (a poll
// found them gone from the service), and their rows go in one pass over the list.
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
    auto guids = std::make_shared<core::TextSet<>>();
    for (const auto& record : event.GetRecords()) {
        if (record) {
            guids->insert(record->GetGuid());
        }
    }
    RemoveGone(guids);
}

void MyLumivaleMyPhotosList::RemoveGone(const std::shared_ptr<core::TextSet<>>& guids) {
    if (DeferWhileListing([this, guids] { RemoveGone(guids); })) {
        return;
    }
    if (tiles_->RemoveNamed(*guids) > 0) {
        UpdateEmptyOverlay();
    }
}

}  // namespace Client
