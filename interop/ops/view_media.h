#pragma once
// Tickets to view media files and their download. The three view requests send the same document
// (one `media` line per item with the ticket kinds wanted) and read the same reply into the
// caller's media and tickets; they differ in path and authorization. DownloadMediaRequest fetches
// each ticket's RemoteURL into its LocalURL through the transfer endpoint. One Invoke per object,
// on the caller's thread; failures are core exceptions (logged once by the exchange).
#include "interop/media_request.h"

namespace Interop {

// Gets view tickets for the account's media into the caller's media.
class ViewMediaRequest : public MediaRequest {
public:
    ViewMediaRequest(std::wstring token, Collection media)
        : MediaRequest(std::move(token), std::move(media)) {}

protected:
    std::shared_ptr<MediaResponse> DoInvoke() override;
};

// Gets view tickets for a gallery's media into the caller's media.
class ViewGalleryMediaRequest : public MediaRequest {
public:
    ViewGalleryMediaRequest(std::wstring token, Collection media)
        : MediaRequest(std::move(token), std::move(media)) {}

protected:
    std::shared_ptr<MediaResponse> DoInvoke() override;
};

// Sent without "Authorization".
class ViewGalleryIconRequest : public MediaRequest {
public:
    explicit ViewGalleryIconRequest(Collection media)
        : MediaRequest(std::wstring(), std::move(media)) {}

protected:
    std::shared_ptr<MediaResponse> DoInvoke() override;
};

// Fetches each ticket's RemoteURL into its LocalURL.
class DownloadMediaRequest : public MediaRequest {
public:
    explicit DownloadMediaRequest(Collection media)
        : MediaRequest(std::wstring(), std::move(media)) {}

protected:
    std::shared_ptr<MediaResponse> DoInvoke() override;
};

// The view-media document of a collection (shared by the three view requests).
std::wstring ViewMediaDocument(const MediaRequest::Collection& media);

// Fails with "Ticket: {<text>} is invalid." when either URL of the ticket is empty.
void CheckTransferTicket(const Ticket& ticket);

}  // namespace Interop
