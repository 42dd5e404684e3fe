#pragma once
// The description texts of media the caller holds (by guid): each answered media gets its
// description, status text and its own error. One Invoke per object, on the caller's thread;
// failures are core exceptions (a guid the request lacks fails the exchange).
#include <vector>

#include "interop/media_request.h"

namespace Interop {

class GetDescriptionRequest : public MediaRequest {
public:
    GetDescriptionRequest(std::wstring token, Collection media)
        : MediaRequest(std::move(token), std::move(media)) {}

protected:
    std::shared_ptr<MediaResponse> DoInvoke() override;
};

// The get-description document of a collection (also sent for gallery media), as the UTF-8
// bytes sent: made photo by photo, never whole as wide text.
std::vector<char> DescriptionDocument(const MediaRequest::Collection& media);

}  // namespace Interop
