/*
 * Lists the media of one gallery, or fills in descriptions for media the caller already holds.
 * Both requests hand a MediaReplyHandler to SendParsed and return what it gathered; the reply
 * shape given to the handler decides whether media are created or matched.
 */
#include "interop/ops/gallery_media.h"

#include "core/exceptions.h"
#include "core/text.h"
#include "interop/exchange.h"
#include "interop/ops/media_description.h"
#include "interop/ops/media_reply.h"
#include "interop/ops/operations.h"
#include "interop/protocol.h"

namespace Interop {

namespace {

// Read as the account listing is, with the gallery's id where that carries the owner.
// clang-format off
const MediaReplyShape kGalleryMedia{MediaMatch::New, kReadGlid | kReadGuid, MediaChildren::Attributes, false, false, false, nullptr};
// clang-format on

}  // namespace

std::shared_ptr<MediaResponse> GetGalleryMediaRequest::DoInvoke() {
    if (!gallery_) {
        throw core::argument_exception("GetGalleryMediaRequest: no gallery was given.");
    }
    const std::wstring doc = std::wstring(kXmlProlog) + L"\r\n" + RootStart(L"get-media-request") +
                             Attr(L"glid", gallery_->GetGlid()) + L" ></lv:get-media-request>";
    // Starts with no media, because this shape makes a new one per reply element instead of
    // looking for a sent one.
    MediaReplyHandler handler(kGalleryMedia, {});
    SendParsed(Operations::GetGalleryMedia, GetToken(), core::wide_to_utf8_bytes(doc), handler);
    return handler.GetResult();
}

std::shared_ptr<MediaResponse> GetGalleryMediaDescriptionRequest::DoInvoke() {
    // The handler and the document take the same items, so the guids asked for are the ones the
    // reply is matched against.
    MediaReplyHandler handler(MediaReplies::Description, Items());
    SendParsed(Operations::GetGalleryMediaDescription, GetToken(), DescriptionDocument(Items()),
               handler);
    return handler.GetResult();
}

}  // namespace Interop
