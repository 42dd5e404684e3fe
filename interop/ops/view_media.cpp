/*
 * Requests view tickets and downloads the files behind them. The three view requests go through
 * one helper that sends the document and lets the handler write URLs and times into the caller's
 * media. The download then takes its addresses from those same tickets, so a view request has to
 * fill them first.
 */
#include "interop/ops/view_media.h"

#include "core/exceptions.h"
#include "core/text.h"
#include "interop/exchange.h"
#include "interop/ops/media_reply.h"
#include "interop/ops/operations.h"
#include "interop/protocol.h"

namespace Interop {

namespace {

std::shared_ptr<MediaResponse> view(const Operation& operation, const MediaRequest& request) {
    const std::string reply =
        Send(operation, request.GetToken(), ViewMediaDocument(request.Items()));
    // Passing the request's own items lets the reply's guids be matched to them; a guid not among
    // them becomes an extra media in the result.
    MediaReplyHandler handler(MediaReplies::ViewMedia, request.Items());
    ParseReply(reply, handler);
    return handler.GetResult();
}

}  // namespace

std::wstring ViewMediaDocument(const MediaRequest::Collection& media) {
    std::wstring doc =
        std::wstring(kXmlProlog) + L"\r\n" + RootStart(L"view-media-request") + L">\r\n";
    for (const auto& item : media) {
        doc += L"  <lv:media" + Attr(L"mime-type", item->GetMimeType().Text()) +
               Attr(L"guid", item->GetGuid()) + Attr(L"requested-ticket-time", L"10") +
               Attr(L"type", item->GetTicketTypesText()) + L" />\r\n";
    }
    return doc + L"</lv:view-media-request>\r\n";
}

// For a download, a ticket whose RemoteURL no reply has filled in is stopped here, before any
// transfer of it starts.
void CheckTransferTicket(const Ticket& ticket) {
    if (ticket.GetRemoteURL().empty() || ticket.GetLocalURL().empty()) {
        throw core::invalid_operation_exception(
            core::wide_to_utf8(L"Ticket: {" + ticket.ToString() + L"} is invalid."));
    }
}

std::shared_ptr<MediaResponse> ViewMediaRequest::DoInvoke() {
    return view(Operations::ViewMedia, *this);
}

std::shared_ptr<MediaResponse> ViewGalleryMediaRequest::DoInvoke() {
    return view(Operations::ViewGalleryMedia, *this);
}

std::shared_ptr<MediaResponse> ViewGalleryIconRequest::DoInvoke() {
    return view(Operations::ViewGalleryIcon, *this);
}

std::shared_ptr<MediaResponse> DownloadMediaRequest::DoInvoke() {
    for (const auto& media : Items()) {
        for (const auto& ticket : media->GetTickets()) {
            // An exception here or in FetchFile ends the loop, and files fetched earlier stay in
            // place.
            CheckTransferTicket(*ticket);
            FetchFile(ticket->GetRemoteURL(), ticket->GetLocalURL());
        }
    }
    return std::make_shared<MediaResponse>(Items());
}

}  // namespace Interop
