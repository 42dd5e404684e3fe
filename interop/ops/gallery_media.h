#pragma once
// The media of one gallery and their descriptions. GetGalleryMediaRequest lists the gallery's
// media as new media (type, glid, guid, meta-data); the folder it is given is kept but nothing is
// saved there. GetGalleryMediaDescriptionRequest fills the descriptions, status texts and own
// errors of the caller's media in place (normally the media of a gallery listing). One Invoke per
// object, on the caller's thread; failures are core exceptions (a reply guid that was not sent,
// a media type other than "photo" and "video", a missing attribute, an error for the whole reply).
#include <memory>
#include <string>

#include "interop/media_request.h"
#include "interop/values/gallery.h"

namespace Interop {

// Lists one gallery's media (only the gallery's glid is read); an empty gallery pointer is
// refused with core::argument_exception before anything is sent.
class GetGalleryMediaRequest : public MediaRequest {
public:
    GetGalleryMediaRequest(std::shared_ptr<Gallery> gallery, std::wstring token,
                           std::wstring folder)
        : MediaRequest(std::move(token), {}),
          folder_(std::move(folder)),
          gallery_(std::move(gallery)) {}

protected:
    std::shared_ptr<MediaResponse> DoInvoke() override;

private:
    std::wstring folder_;
    std::shared_ptr<Gallery> gallery_;
};

// Fills the descriptions of the caller's gallery media in place, each with its status and error.
class GetGalleryMediaDescriptionRequest : public MediaRequest {
public:
    GetGalleryMediaDescriptionRequest(std::wstring token, Collection media)
        : MediaRequest(std::move(token), std::move(media)) {}

protected:
    std::shared_ptr<MediaResponse> DoInvoke() override;
};

}  // namespace Interop
