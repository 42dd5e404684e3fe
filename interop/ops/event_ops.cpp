/*
 * Fetches the account's new or complete events and deletes events by eid. Both listings go through
 * list_events, which sends an empty document and lets EventReplyHandler build new Event objects
 * from the reply. Deletion sends one element per event and gives the handler the request's own
 * events, so the outcome lands on objects the caller already holds. An EventReplyShape tells the
 * one handler class which of the two behaviours applies, and the result is taken from it only
 * after ParseReply has returned.
 */
#include "interop/ops/event_ops.h"

#include "core/exceptions.h"
#include "core/text.h"
#include "interop/exchange.h"
#include "interop/ops/operations.h"
#include "interop/protocol.h"
#include "interop/reply_handler.h"
#include "interop/values/message_error.h"

namespace Interop {

namespace {

const std::wstring kEvent = L"event";
const std::wstring kMetaData = L"meta-data";
const std::wstring kAttribute = L"attribute";

// How an event reply is read.
struct EventReplyShape {
    const wchar_t* required_root;  // the reply's root (nullptr: any); another root fails
    bool listing;                  // new events from eid/uid/type with meta-data, lenient
};

// clang-format off
const EventReplyShape kNewEvents    {nullptr,                     true};
const EventReplyShape kAllEvents    {L"get-all-events-response",  true};
const EventReplyShape kDeleteEvents {L"delete-events-response",   false};
// clang-format on

ReplyRules rules_of(const EventReplyShape& shape) {
    ReplyRules rules;
    rules.item = kEvent;
    rules.strict = !shape.listing;
    // Only a strict reply gets its root through the rules. The get-all-events listing is lenient
    // yet names a root, so that one is enforced by OnRoot instead.
    if (rules.strict && shape.required_root != nullptr) {
        rules.root = shape.required_root;
    }
    if (shape.listing) {
        rules.children = {kMetaData, kAttribute};
    }
    return rules;
}

// Reads the event replies; listings make new events, the delete reply updates the request's.
class EventReplyHandler : public ReplyHandler {
public:
    // The shape is kept by reference and must outlive the handler; the constants above do.
    EventReplyHandler(const EventReplyShape& shape, EventRequest::Collection events)
        : ReplyHandler(rules_of(shape)),
          shape_(shape),
          result_(std::make_shared<EventResponse>(std::move(events))) {}

    std::shared_ptr<EventResponse> GetResult() const { return result_; }

protected:
    void OnRoot(const std::wstring& name, const core::xml_attributes& /*attrs*/) override {
        if (shape_.required_root != nullptr && name != shape_.required_root) {
            throw core::xml_exception(core::wide_to_utf8(L"The reply's root element is '" + name +
                                                         L"', not '" + shape_.required_root +
                                                         L"'."));
        }
    }

    bool OpenItem(const core::xml_attributes& attrs) override {
        if (shape_.listing) {
            auto event = std::make_shared<Event>();
            event->SetEid(RequireAttribute(attrs, kEvent, L"eid"));
            event->SetUid(RequireAttribute(attrs, kEvent, L"uid"));
            event->SetType(RequireAttribute(attrs, kEvent, L"type"));
            // The event joins the result before its meta-data is read. Result and event_ share the
            // object, so attributes read later still reach it.
            result_->Add(event);
            event_ = event;
            return true;
        }
        const std::wstring& eid = RequireAttribute(attrs, kEvent, L"eid");
        const std::wstring& status = RequireAttribute(attrs, kEvent, L"status");
        auto event = result_->FindByEid(eid);
        event->SetStatus(status);
        // A fresh error replaces whatever an earlier call left on this shared event; CloseItem
        // then sets the one read for this element.
        event->SetError(std::make_shared<MessageError>());
        event_ = event;
        return true;
    }

    void CloseItem(const std::shared_ptr<MessageError>& error) override {
        // In a listing the item's error is dropped; only a deletion passes it on to the event.
        if (event_ && !shape_.listing) {
            event_->SetError(error);
        }
        event_.reset();
        // Clearing the name here as well keeps it from carrying over into the next event.
        attribute_.clear();
    }

    void OpenChild(const std::wstring& name, const core::xml_attributes& attrs) override {
        if (name == kAttribute) {
            attribute_ = RequireAttribute(attrs, kAttribute, L"name");
        }
    }

    void CloseChild(const std::wstring& name) override {
        if (name == kAttribute) {
            attribute_.clear();
        }
    }

    void OnText(const std::wstring& element, const std::wstring& text) override {
        // The value arrives as text after OpenChild has stored the name: an attribute element
        // named "a" with text "b" ends as SetAttribute("a", "b"). Text outside an event, in
        // another element or under an empty name is ignored.
        if (event_ && element == kAttribute && !attribute_.empty()) {
            event_->SetAttribute(attribute_, text);
        }
    }

private:
    const EventReplyShape& shape_;
    std::shared_ptr<EventResponse> result_;
    // The event being read; null between items.
    std::shared_ptr<Event> event_;
    std::wstring attribute_;
};

std::shared_ptr<EventResponse> list_events(const Operation& operation, const EventReplyShape& shape,
                                           const std::wstring& token) {
    const std::string reply = Send(operation, token, std::wstring());
    EventReplyHandler handler(shape, {});
    ParseReply(reply, handler);
    return handler.GetResult();
}

}  // namespace

std::shared_ptr<EventResponse> GetNewEventsRequest::DoInvoke() {
    return list_events(Operations::GetNewEvents, kNewEvents, GetToken());
}

std::shared_ptr<EventResponse> GetAllEventsRequest::DoInvoke() {
    return list_events(Operations::GetAllEvents, kAllEvents, GetToken());
}

std::shared_ptr<EventResponse> DeleteEventsRequest::DoInvoke() {
    std::wstring doc = std::wstring(kXmlProlog) + RootStart(L"delete-events-request") + L">";
    for (const auto& event : Items()) {
        doc += L"  <lv:event" + Attr(L"eid", event->GetEid()) + L" />";
    }
    doc += L"</lv:delete-events-request>";
    const std::string reply = Send(Operations::DeleteEvents, GetToken(), doc);
    // The handler starts with the request's events because OpenItem looks each reply eid up among
    // them instead of creating events.
    EventReplyHandler handler(kDeleteEvents, Items());
    ParseReply(reply, handler);
    return handler.GetResult();
}

}  // namespace Interop
