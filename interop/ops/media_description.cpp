/*
 * Asks for the descriptions of media the caller holds and writes them into those media.
 * DescriptionDocument makes the request body directly as UTF-8, and the reply handler matches the
 * answers to the same items.
 */
#include "interop/ops/media_description.h"

#include "core/text.h"
#include "interop/exchange.h"
#include "interop/ops/media_reply.h"
#include "interop/ops/operations.h"
#include "interop/protocol.h"

namespace Interop {

std::vector<char> DescriptionDocument(const MediaRequest::Collection& media) {
    std::vector<char> doc = core::wide_to_utf8_bytes(std::wstring(kXmlProlog) +
                                                     RootStart(L"get-description-request") + L">");
    // Room for all of it at once (ids of ASCII text without references), so that a long list is
    // not copied as it grows.
    std::size_t room = doc.size() + 64;
    // The reservation is only an estimate: if the ids need more bytes, the vector grows and the
    // document is still right.
    for (const auto& item : media) {
        room += item->GetGuid().size() + 24;
    }
    doc.reserve(room);
    std::wstring piece;
    // Each piece is converted on its own, which is sound because a piece is a complete run of text
    // and no character is split between two calls.
    const auto append = [&doc](const std::wstring& text) {
        const std::vector<char> bytes = core::wide_to_utf8_bytes(text);
        doc.insert(doc.end(), bytes.begin(), bytes.end());
    };
    for (const auto& item : media) {
        // Starts the buffer afresh for this media, so one string serves the whole loop.
        piece.assign(L"  <lv:media");
        AppendAttr(piece, L"guid", item->GetGuid());
        piece.append(L" />");
        append(piece);
    }
    append(L"</lv:get-description-request>");
    return doc;
}

std::shared_ptr<MediaResponse> GetDescriptionRequest::DoInvoke() {
    MediaReplyHandler handler(MediaReplies::Description, Items());
    SendParsed(Operations::GetDescription, GetToken(), DescriptionDocument(Items()), handler);
    return handler.GetResult();
}

}  // namespace Interop
