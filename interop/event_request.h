#pragma once
// The notification family: EventRequest is the base of the event operations (token and shared
// events); EventResponse is their result. Invoking a result refuses. One thread at a time;
// FindByEid throws core::argument_exception.
#include "interop/item_request.h"
#include "interop/values/event.h"

namespace Interop {

class EventResponse;

// The base of the event operations: a token and the events it works on.
class EventRequest : public ItemRequest<Event, EventResponse> {
public:
    using ItemRequest::ItemRequest;

    Collection GetEvents() const { return Items(); }
    std::shared_ptr<Event> FindByEid(const std::wstring& eid) const {
        return FindBy(&Event::GetEid, eid, L"There's no event with the provided Eid: '");
    }
};

// The events an event operation gives back; invoking it refuses.
class EventResponse : public EventRequest {
public:
    explicit EventResponse(Collection items) : EventRequest(std::wstring(), std::move(items)) {}
};

}  // namespace Interop
