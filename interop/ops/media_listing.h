#pragma once
// The media lists of one account. GetUserMediaRequest lists all media of the owner and saves the
// reply as "photos-" + uid + ".xml" (name made safe) in the caller's cache folder;
// GetUnshownUserMediaRequest lists the media not yet shown and saves nothing. The results hold
// new media made from the reply. One Invoke per object, on the caller's thread; failures are core
// exceptions, and a failed listing saves nothing.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "interop/media_request.h"
#include "interop/reply_handler.h"
#include "interop/values/contact.h"

namespace Interop {

// The file name under which the cache folder keeps the listing of the owner.
std::wstring UserListingFileName(const std::wstring& uid);

// Removes from the cache folder the kept listings ("photos-*.xml") of owners other than the given
// ones (the account and its contacts); returns how many went. Other files stay, and a listing that
// cannot be removed is logged and left; a missing folder removes nothing.
std::size_t RemoveUserListingsBut(const std::wstring& cache_folder,
                                  const std::vector<std::wstring_view>& uids);

// Lists all media of an owner and keeps the reply in the cache folder.
class GetUserMediaRequest : public MediaRequest {
public:
    GetUserMediaRequest(std::shared_ptr<Contact> owner, std::wstring token,
                        std::wstring cache_folder)
        : MediaRequest(std::move(token), {}),
          cache_folder_(std::move(cache_folder)),
          owner_(std::move(owner)) {}

    // Keeps only the meta-data attributes of these names on the listed media (all by default):
    // a reader that shows a few holds none of the others, however long they are.
    void KeepAttributes(std::vector<std::wstring> names) { kept_attributes_ = std::move(names); }
    // Counts each listed media at `bytes` besides its values (MediaReplyHandler::CountMediaAt).
    void CountMediaAt(std::size_t bytes) { media_cost_ = bytes; }

protected:
    std::shared_ptr<MediaResponse> DoInvoke() override;

private:
    std::wstring cache_folder_;
    std::shared_ptr<Contact> owner_;
    std::vector<std::wstring> kept_attributes_;
    std::size_t media_cost_ = kReplyItemCost;
};

// Lists the account's media not yet shown; saves nothing.
class GetUnshownUserMediaRequest : public MediaRequest {
public:
    GetUnshownUserMediaRequest(std::wstring token, std::wstring uid)
        : MediaRequest(std::move(token), {}), uid_(std::move(uid)) {}

protected:
    std::shared_ptr<MediaResponse> DoInvoke() override;

private:
    std::wstring uid_;
};

}  // namespace Interop
