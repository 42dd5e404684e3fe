#include "interop/ops/media_description.h"

#include "interop/exchange.h"
#include "interop/ops/media_reply.h"
#include "interop/ops/operations.h"
#include "interop/protocol.h"

namespace Interop {

std::shared_ptr<MediaResponse> GetDescriptionRequest::DoInvoke() {
    std::wstring doc = std::wstring(kXmlProlog) + RootStart(L"get-description-request") + L">";
    for (const auto& media : Items()) {
        doc += L"  <lv:media" + Attr(L"guid", media->GetGuid()) + L" />";
    }
    doc += L"</lv:get-description-request>";
    const std::wstring reply = Send(Operations::GetDescription, GetToken(), doc);
    MediaReplyHandler handler(MediaReplies::Description, Items());
    ParseReply(reply, handler);
    return handler.GetResult();
}

}  // namespace Interop
