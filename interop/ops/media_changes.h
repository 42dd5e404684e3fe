#pragma once
// Changes to media already on the service, each media named by its guid: replacing the meta-data
// attributes, replacing the description (escaped by its own table), and deleting. The results
// share the caller's media; each answered media gets the reply's status text as sent and its own
// error (a status of "failure" is the caller's to judge). A sent media the reply does not answer
// fails the request, so an unanswered change never passes as done. One Invoke per object, on the
// caller's thread; failures are core exceptions (a guid that was not sent fails the exchange).
#include <string>

#include "interop/media_request.h"

namespace Interop {

// Sends every meta-data attribute of each media (all of them, in key order), replacing what the
// service holds.
class UpdateMediaAttributesRequest : public MediaRequest {
public:
    UpdateMediaAttributesRequest(std::wstring token, Collection media)
        : MediaRequest(std::move(token), std::move(media)) {}

protected:
    std::shared_ptr<MediaResponse> DoInvoke() override;
};

// Sends each media's description, escaped by EscapeDescription; the media's own text is kept.
class UpdateDescriptionRequest : public MediaRequest {
public:
    UpdateDescriptionRequest(std::wstring token, Collection media)
        : MediaRequest(std::move(token), std::move(media)) {}

protected:
    std::shared_ptr<MediaResponse> DoInvoke() override;
};

// Asks the service to delete each media by guid.
class DeleteMediaRequest : public MediaRequest {
public:
    DeleteMediaRequest(std::wstring token, Collection media)
        : MediaRequest(std::move(token), std::move(media)) {}

protected:
    std::shared_ptr<MediaResponse> DoInvoke() override;
};

// The description as the update sends it: "&", "'", "<" and ">" become their entities, in that
// order, each occurrence once; every other character is kept.
std::wstring EscapeDescription(const std::wstring& text);

}  // namespace Interop
