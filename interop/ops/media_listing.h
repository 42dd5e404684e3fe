#pragma once
// The media lists of one account. GetUserMediaRequest lists all media of the owner and saves the
// reply as "photos-" + uid + ".xml" (name made safe) in the caller's cache folder;
// GetUnshownUserMediaRequest lists the media not yet shown and saves nothing. The results hold
// new media made from the reply. One Invoke per object, on the caller's thread; failures are core
// exceptions, and a failed listing saves nothing.
#include <memory>

#include "interop/media_request.h"
#include "interop/values/contact.h"

namespace Interop {

// Lists all media of an owner and keeps the reply in the cache folder.
class GetUserMediaRequest : public MediaRequest {
public:
    GetUserMediaRequest(std::shared_ptr<Contact> owner, std::wstring token,
                        std::wstring cache_folder)
        : MediaRequest(std::move(token), {}),
          cache_folder_(std::move(cache_folder)),
          owner_(std::move(owner)) {}

protected:
    std::shared_ptr<MediaResponse> DoInvoke() override;

private:
    std::wstring cache_folder_;
    std::shared_ptr<Contact> owner_;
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
