/*
 * Sends changes to media the service already holds and confirms that each was answered. The three
 * requests differ only in a MediaChange row, which names the operation, the document root, the
 * function that writes one media and the shape of the reply. run_change builds the document, sends
 * it, lets ChangeReplyHandler update the caller's media while it records the answered guids, and
 * then compares those with the guids sent.
 */
#include "interop/ops/media_changes.h"

#include <map>
#include <set>
#include <utility>

#include "core/exceptions.h"
#include "core/text.h"
#include "core/utf16_order.h"
#include "interop/exchange.h"
#include "interop/ops/media_reply.h"
#include "interop/ops/operations.h"
#include "interop/protocol.h"

namespace Interop {

namespace {

// The reply of every change: the sent media by guid, its status text and its own error.
// clang-format off
const MediaReplyShape kAttributesReply {MediaMatch::ByGuid, kReadStatus, MediaChildren::None, true, false, false, L"update-attrs-response"};
const MediaReplyShape kDescriptionReply{MediaMatch::ByGuid, kReadStatus, MediaChildren::None, true, false, false, L"update-description-response"};
const MediaReplyShape kDeleteReply     {MediaMatch::ByGuid, kReadStatus, MediaChildren::None, true, false, false, L"delete-media-response"};
// clang-format on

std::wstring attributes_item(const Media& media) {
    // Copies the attributes into a map sorted for the wire, so the media's own container is left
    // as it is. A media without attributes still sends an empty meta-data element.
    std::wstring item =
        L"  <lv:media" + Attr(L"guid", media.GetGuid()) + L">" + L"    <lv:meta-data>\r\n";
    // The protocol orders attribute names by their UTF-16 code units.
    const std::map<std::wstring, std::wstring, core::utf16_less> ordered(
        media.GetAttributes().begin(), media.GetAttributes().end());
    for (const auto& [name, value] : ordered) {
        item += L"      <lv:attribute" + Attr(L"name", name) + L">" + XmlEscape(value) +
                L"</lv:attribute>";
    }
    return item + L"    </lv:meta-data>" + L"  </lv:media>";
}

std::wstring description_item(const Media& media) {
    // Uses EscapeDescription where attribute values use XmlEscape, so the two kinds of text follow
    // different escaping tables.
    return L"  <lv:media" + Attr(L"guid", media.GetGuid()) + L">" + L"    <lv:description>" +
           EscapeDescription(media.GetDescription()) + L"</lv:description>" + L"  </lv:media>";
}

std::wstring deletion_item(const Media& media) {
    return L"  <lv:media" + Attr(L"guid", media.GetGuid()) + L" />";
}

// One row per change: where it goes, its document's root, the element of one media and how its
// reply is read.
struct MediaChange {
    const Operation& operation;
    const wchar_t* root;
    // Writes one media's element; run_change adds the prolog and the root around the elements.
    std::wstring (*item)(const Media&);
    const MediaReplyShape& reply;
};

// clang-format off
const MediaChange kUpdateAttributes {Operations::UpdateMediaAttributes, L"update-attrs-request",       attributes_item,  kAttributesReply};
const MediaChange kUpdateDescription{Operations::UpdateDescription,     L"update-description-request", description_item, kDescriptionReply};
const MediaChange kDelete           {Operations::DeleteMedia,           L"delete-media-request",       deletion_item,    kDeleteReply};
// clang-format on

// Reads the change reply and keeps the guids it answered.
class ChangeReplyHandler : public MediaReplyHandler {
public:
    ChangeReplyHandler(const MediaReplyShape& shape, MediaRequest::Collection media)
        : MediaReplyHandler(shape, std::move(media)) {}

    bool Answered(const std::wstring& guid) const { return answered_.count(guid) != 0; }

protected:
    bool OpenItem(const core::xml_attributes& attrs) override {
        // The base class goes first: if it throws for this element, the guid is never recorded as
        // answered. The guid is recorded whatever the base returns, since an answer with a bad
        // status is still an answer.
        const bool opened = MediaReplyHandler::OpenItem(attrs);
        answered_.insert(RequireAttribute(attrs, L"media", L"guid"));
        return opened;
    }

private:
    std::set<std::wstring> answered_;
};

std::shared_ptr<MediaResponse> run_change(const MediaChange& change, const std::wstring& token,
                                          const MediaRequest::Collection& media) {
    std::wstring doc = std::wstring(kXmlProlog) + RootStart(change.root) + L">";
    for (const auto& item : media) {
        // Checked while the document is built, so an empty entry fails the request before anything
        // is sent, and the loop after the reply can dereference each item freely.
        if (!item) {
            throw core::argument_exception("The request holds an empty media entry.");
        }
        doc += change.item(*item);
    }
    doc += std::wstring(L"</lv:") + change.root + L">";
    const std::string reply = Send(change.operation, token, doc);
    // The handler shares the caller's media, so statuses and errors are written into them during
    // parsing. If the check below then throws, media that were answered keep what they received.
    ChangeReplyHandler handler(change.reply, media);
    ParseReply(reply, handler);
    // With guids a, b and c sent and only a and c answered, this throws for b. A guid sent twice
    // needs just one answer.
    for (const auto& item : media) {
        if (!handler.Answered(item->GetGuid())) {
            throw core::invalid_operation_exception(core::wide_to_utf8(
                L"The service did not answer for the media '" + item->GetGuid() + L"'."));
        }
    }
    return handler.GetResult();
}

}  // namespace

std::wstring EscapeDescription(const std::wstring& text) {
    // Applied in this order, so the ampersands the later entities bring in stay as they are.
    static const std::pair<wchar_t, const wchar_t*> kEntities[] = {
        {L'&', L"&amp;"}, {L'\'', L"&apos;"}, {L'<', L"&lt;"}, {L'>', L"&gt;"}};
    // Works on a copy, one entity at a time over the whole text. For "a<b & c" the first pass
    // gives "a<b &amp; c" and the pass for "<" gives "a&lt;b &amp; c"; were "&" handled last, the
    // "&lt;" would become "&amp;lt;".
    std::wstring out = text;
    for (const auto& [character, entity] : kEntities) {
        const std::wstring replacement(entity);
        // The search resumes behind the inserted entity. Resuming at the same position would find
        // the "&" of "&amp;" again and never end.
        for (std::size_t at = out.find(character); at != std::wstring::npos;
             at = out.find(character, at + replacement.size())) {
            out.replace(at, 1, replacement);
        }
    }
    return out;
}

std::shared_ptr<MediaResponse> UpdateMediaAttributesRequest::DoInvoke() {
    return run_change(kUpdateAttributes, GetToken(), Items());
}

std::shared_ptr<MediaResponse> UpdateDescriptionRequest::DoInvoke() {
    return run_change(kUpdateDescription, GetToken(), Items());
}

std::shared_ptr<MediaResponse> DeleteMediaRequest::DoInvoke() {
    return run_change(kDelete, GetToken(), Items());
}

}  // namespace Interop
