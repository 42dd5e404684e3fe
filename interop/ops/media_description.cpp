#include "interop/ops/media_description.h"

#include "interop/exchange.h"
#include "interop/ops/media_reply.h"
#include "interop/ops/operations.h"
#include "interop/protocol.h"

namespace Interop {

std::wstring DescriptionDocument(const MediaRequest::Collection& media) {
    std::wstring doc = std::wstring(kXmlProlog) + RootStart(L"get-description-request") + L">";
    doc.reserve(doc.size() + media.size() * 96 + 32);
    for (const auto& item : media) {
        doc.append(L"  <lv:media");
        AppendAttr(doc, L"guid", item->GetGuid());
        doc.append(L" />");
    }
    return doc.append(L"</lv:get-description-request>");
}

std::shared_ptr<MediaResponse> GetDescriptionRequest::DoInvoke() {
    const std::string reply =
        Send(Operations::GetDescription, GetToken(), DescriptionDocument(Items()));
    MediaReplyHandler handler(MediaReplies::Description, Items());
    ParseReply(reply, handler);
    return handler.GetResult();
}

}  // namespace Interop
