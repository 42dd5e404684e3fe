#pragma once
// The media family: MediaRequest is the base of every media operation (token and shared media);
// MediaResponse, the result of each, holds the reply's media and the error of the reply as a
// whole (set by put-media only). Invoking a result refuses with core::not_supported_exception.
// One thread at a time; lookups throw core::argument_exception.
#include "interop/item_request.h"
#include "interop/values/media.h"

namespace Interop {

class MediaResponse;

// The base of the media operations: a token and the media it works on.
class MediaRequest : public ItemRequest<Media, MediaResponse> {
public:
    using ItemRequest::ItemRequest;

    Collection GetAllMedia() const { return Items(); }
    std::shared_ptr<Media> GetMediaAt(std::size_t index) const { return At(index); }
    std::shared_ptr<Media> FindByGuid(const std::wstring& guid) const {
        return FindBy(&Media::GetGuid, guid, L"There's no media with the provided Guid: '");
    }
    std::shared_ptr<Media> FindByLid(const std::wstring& lid) const {
        return FindBy(&Media::GetLid, lid, L"There's no media with the provided Lid: '");
    }
    void AddMedia(std::shared_ptr<Media> media) { Add(std::move(media)); }
};

// The media a media operation gives back, and the reply's own error.
class MediaResponse : public MediaRequest {
public:
    explicit MediaResponse(Collection items) : MediaRequest(std::wstring(), std::move(items)) {}

    std::shared_ptr<MessageError> GetError() const { return error_; }
    void SetError(std::shared_ptr<MessageError> error) { error_ = std::move(error); }

private:
    std::shared_ptr<MessageError> error_;
};

}  // namespace Interop
