/*
 * Takes new media through three exchanges that must run in order, because each uses what the
 * previous one stored in the shared Media objects. The put reply supplies the guid and the upload
 * tickets, the upload reads those tickets, and the commit names each media by its guid. Put and
 * commit build an XML document, send it and let a MediaReplyHandler write the reply into the
 * items; the upload only transfers files.
 */
#include "interop/ops/media_upload.h"

#include "core/exceptions.h"
#include "core/text.h"
#include "interop/exchange.h"
#include "interop/ops/media_reply.h"
#include "interop/ops/operations.h"
#include "interop/ops/view_media.h"
#include "interop/protocol.h"

namespace Interop {

std::shared_ptr<MediaResponse> PutMediaRequest::DoInvoke() {
    std::wstring doc =
        std::wstring(kXmlProlog) + L"\r\n" + RootStart(L"put-media-request") + L">\r\n";
    for (const auto& media : Items()) {
        doc += L"  <lv:media" + Attr(L"mime-type", media->GetMimeType().Text()) +
               Attr(L"lid", media->GetLid()) + Attr(L"type", media->GetTicketTypesText()) +
               L" />\r\n";
    }
    doc += L"</lv:put-media-request>\r\n";
    const std::string reply = Send(Operations::PutMedia, GetToken(), doc);
    MediaReplyHandler handler(MediaReplies::PutMedia, Items());
    ParseReply(reply, handler);
    return handler.GetResult();
}

std::shared_ptr<MediaResponse> UploadMediaRequest::DoInvoke() {
    for (const auto& media : Items()) {
        for (const auto& ticket : media->GetTickets()) {
            // Checked just before its own transfer, so a bad ticket stops the loop after earlier
            // files have already been sent.
            CheckTransferTicket(*ticket);
            StoreFile(ticket->GetRemoteURL(), ticket->GetLocalURL());
        }
    }
    return std::make_shared<MediaResponse>(Items());
}

std::shared_ptr<MediaResponse> CommitMediaRequest::DoInvoke() {
    std::wstring doc = std::wstring(kXmlProlog) + RootStart(L"commit-media-request") + L">";
    for (const auto& media : Items()) {
        doc += L"  <lv:media" + Attr(L"mime-type", media->GetMimeType().Text()) +
               Attr(L"guid", media->GetGuid()) + L">" + L"    <lv:meta-data>\r\n" +
               L"      <lv:attribute name=\"original.name\">" + XmlEscape(media->GetLid()) +
               L"</lv:attribute>" +
               L"      <lv:attribute name=\"hash.code\">9999999</lv:attribute>" +
               L"      <lv:attribute name=\"hash.type\">MD5</lv:attribute>" +
               L"    </lv:meta-data>" + L"  </lv:media>";
    }
    doc += L"</lv:commit-media-request>";
    // Sent before the statuses are cleared, so a Send that throws leaves them as they were.
    const std::string reply = Send(Operations::CommitMedia, GetToken(), doc);
    // Only what this reply says counts: a media it does not name must not keep an old success.
    for (const auto& media : Items()) {
        media->SetStatus(std::wstring());
    }
    MediaReplyHandler handler(MediaReplies::CommitMedia, Items());
    ParseReply(reply, handler);
    // A media the service did not commit must not pass as uploaded.
    for (const auto& media : Items()) {
        // With two media and a reply naming only the first, the second still has the empty status
        // set above and fails here. The first failure throws, so later media are not reported.
        if (media->GetStatus() != Status::Success().Text()) {
            std::wstring text = L"The service did not commit the media '" + media->GetGuid() +
                                L"' (status '" + media->GetStatus() + L"')";
            // The error is optional detail; without one the message ends after the status.
            if (const auto& error = media->GetError()) {
                text += L": " + error->GetMessage();
            }
            throw core::invalid_operation_exception(core::wide_to_utf8(text + L"."));
        }
    }
    return handler.GetResult();
}

}  // namespace Interop
