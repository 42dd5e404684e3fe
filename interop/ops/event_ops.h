#pragma once
// The notification operations: the new events and all events of the account (GET), and deleting
// events by eid; the delete result shares the caller's events and gives each its status text and
// its own error. One Invoke per object, on the caller's thread; failures are core exceptions (a
// reply whose root is not the all-events root fails instead of giving no result).
#include "interop/event_request.h"

namespace Interop {

// Gets the account's new events; one Invoke, on the caller's thread.
class GetNewEventsRequest : public EventRequest {
public:
    explicit GetNewEventsRequest(std::wstring token) : EventRequest(std::move(token), {}) {}

protected:
    std::shared_ptr<EventResponse> DoInvoke() override;
};

// Gets all of the account's events; one Invoke, on the caller's thread.
class GetAllEventsRequest : public EventRequest {
public:
    explicit GetAllEventsRequest(std::wstring token) : EventRequest(std::move(token), {}) {}

protected:
    std::shared_ptr<EventResponse> DoInvoke() override;
};

// Deletes the given events by eid; each gets its status and error.
class DeleteEventsRequest : public EventRequest {
public:
    DeleteEventsRequest(std::wstring token, Collection events)
        : EventRequest(std::move(token), std::move(events)) {}

protected:
    std::shared_ptr<EventResponse> DoInvoke() override;
};

}  // namespace Interop
