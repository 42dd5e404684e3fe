#pragma once
// The interface of everything that reacts to application events: one OnEvent overload per event
// class, each doing nothing unless overridden. A derived class that overrides some of them adds
// "using IEventObserver::OnEvent;" to keep the others visible. Handlers run on the thread that
// fired the event, under the dispatcher's lock; an exception from one is logged by the dispatcher
// and does not reach the raiser.
#include "logic/events/events_fwd.h"

namespace Logic {

class IEventObserver {
public:
    IEventObserver() = default;
    IEventObserver(const IEventObserver&) = default;
    IEventObserver& operator=(const IEventObserver&) = default;
    virtual ~IEventObserver();

#define LUMIVALE_EVENT(id, name, ...) \
    virtual void OnEvent(const Event::name& /*event*/) {}
#include "logic/events/event_table.inc"
#undef LUMIVALE_EVENT
};

}  // namespace Logic
