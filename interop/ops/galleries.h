#pragma once
// The gallery lists and subscriptions: all galleries of the service (glid, title, icon guid,
// description), the galleries the account subscribes to (glids only), and subscribing to or
// leaving galleries (each answered gallery with its status and its own error). Every request
// sends "Authorization". The results are new galleries in reply order; a subscription reply that
// leaves a sent gallery unanswered fails. One Invoke per object, on the caller's thread; failures
// are core exceptions, logged once at severity 1 by the exchange.
#include <memory>
#include <string>
#include <vector>

#include "interop/values/gallery.h"

namespace Interop {

using GalleryCollection = std::vector<std::shared_ptr<Gallery>>;

struct GalleryOperation;

// The shape the four gallery requests share: token, the galleries sent (glids only) and the row
// that names the operation and how its reply is read.
class GalleryRequest {
public:
    virtual ~GalleryRequest() = default;
    GalleryCollection Invoke();

protected:
    GalleryRequest(const GalleryOperation& operation, std::wstring token,
                   GalleryCollection galleries);

private:
    const GalleryOperation& operation_;
    std::wstring token_;
    GalleryCollection galleries_;
};

// Every public gallery of the service.
class GetAllGalleriesRequest : public GalleryRequest {
public:
    explicit GetAllGalleriesRequest(std::wstring token);
};

// The glids of the galleries the account subscribes to.
class GetSubscribedGalleriesRequest : public GalleryRequest {
public:
    explicit GetSubscribedGalleriesRequest(std::wstring token);
};

// Subscribes to the galleries; each answered gallery carries its status and error.
class SubscribeGalleriesRequest : public GalleryRequest {
public:
    SubscribeGalleriesRequest(std::wstring token, GalleryCollection galleries);
};

// Leaves the galleries; each answered gallery carries its status and error.
class UnsubscribeGalleriesRequest : public GalleryRequest {
public:
    UnsubscribeGalleriesRequest(std::wstring token, GalleryCollection galleries);
};

}  // namespace Interop
