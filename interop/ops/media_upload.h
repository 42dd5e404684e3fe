#pragma once
// Putting new media on the service: PutMediaRequest announces the media (lid, kinds of file) and
// receives a guid and one upload ticket per kind; UploadMediaRequest sends each ticket's local
// file to its RemoteURL by PUT; CommitMediaRequest tells the service the files are in place and
// fails unless every media comes back with the status "success". The results share the caller's
// media. One Invoke per object, on the caller's thread; failures are core exceptions.
#include "interop/media_request.h"

namespace Interop {

// Announces new media; each gets its guid and one upload ticket per kind.
class PutMediaRequest : public MediaRequest {
public:
    explicit PutMediaRequest(std::wstring token) : MediaRequest(std::move(token), {}) {}

protected:
    std::shared_ptr<MediaResponse> DoInvoke() override;
};

// Sends each ticket's local file to its RemoteURL by PUT.
class UploadMediaRequest : public MediaRequest {
public:
    explicit UploadMediaRequest(Collection media)
        : MediaRequest(std::wstring(), std::move(media)) {}

protected:
    std::shared_ptr<MediaResponse> DoInvoke() override;
};

// Tells the service the files are in; fails unless every media succeeded.
class CommitMediaRequest : public MediaRequest {
public:
    CommitMediaRequest(const MediaRequest& other, std::wstring token)
        : MediaRequest(std::move(token), other.GetAllMedia()) {}

protected:
    std::shared_ptr<MediaResponse> DoInvoke() override;
};

}  // namespace Interop
