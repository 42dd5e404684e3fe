#include "interop/ops/media_listing.h"

#include "core/exceptions.h"
#include "interop/cached_reply.h"
#include "interop/exchange.h"
#include "interop/ops/media_reply.h"
#include "interop/ops/operations.h"
#include "interop/protocol.h"

namespace Interop {

std::shared_ptr<MediaResponse> GetUserMediaRequest::DoInvoke() {
    if (!owner_) {
        throw core::argument_exception("GetUserMediaRequest: no owner was given.");
    }
    const std::wstring& uid = owner_->GetUid();
    const std::wstring doc = std::wstring(kXmlProlog) + L"\r\n" +
                             RootStart(L"get-user-media-request") + Attr(L"uid", uid) +
                             L" >\r\n</lv:get-user-media-request>\r\n";
    const std::string reply = Send(Operations::GetUserMedia, GetToken(), doc);
    MediaReplyHandler handler(MediaReplies::UserMedia, {});
    ParseReply(reply, handler);
    SaveCachedReply(
        cache_folder_, L"photos-" + uid + L".xml", reply,
        L"GetUserMediaRequest: the cache folder cannot be made: '" + cache_folder_ + L"'.",
        L"GetUserMediaRequest: the reply cannot be saved:");
    return handler.GetResult();
}

std::shared_ptr<MediaResponse> GetUnshownUserMediaRequest::DoInvoke() {
    const std::wstring doc = std::wstring(kXmlProlog) + L"\r\n" +
                             RootStart(L"get-unshown-user-media-request") + Attr(L"uid", uid_) +
                             L" />\r\n";
    const std::string reply = Send(Operations::GetUnshownUserMedia, GetToken(), doc);
    MediaReplyHandler handler(MediaReplies::UserMedia, {});
    ParseReply(reply, handler);
    return handler.GetResult();
}

}  // namespace Interop
