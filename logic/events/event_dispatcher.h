#pragma once
// The program's event bus. It keeps the subscribed observers (not owned) in subscription order
// and, under one recursive mutex held for the whole dispatch, dumps each fired event to the log
// (built only while the log would write a dump line) and calls every observer's handler on the
// firing thread, over a copy of the list: a handler may fire, subscribe, unsubscribe or close on
// the same thread (an observer unsubscribed meanwhile is not called any more); other threads wait
// for the dispatch to end. An exception from a handler or a dump is logged at severity 1 and the
// dispatch goes on. Once closed, subscriptions are refused and every fire is ignored.
#include <atomic>
#include <concepts>
#include <mutex>
#include <vector>

#include "logic/events/event.h"
#include "logic/events/event_observer.h"

namespace Logic {

// The events of the jobs that also run without being asked (the notification fetches and the
// update check): the only ones that may carry the background flag.
template <class E>
concept BackgroundEvent =
    std::same_as<E, Event::EventGetNewSucceeded> || std::same_as<E, Event::EventGetNewFailed> ||
    std::same_as<E, Event::EventGetAllSucceeded> || std::same_as<E, Event::EventGetAllFailed> ||
    std::same_as<E, Event::UpdateCheckSucceeded> || std::same_as<E, Event::UpdateCheckFailed>;

class EventDispatcher {
public:
    EventDispatcher() = default;
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;
    // Closes without telling the observers; waits for a dispatch running on another thread.
    ~EventDispatcher();

    // False, changing nothing, when closed, null or already subscribed.
    bool Subscribe(IEventObserver* observer);
    // False, changing nothing, when closed, null or not subscribed.
    bool Unsubscribe(IEventObserver* observer);
    // Refuses everything from now on and drops every observer; may be called again.
    void Close();
    // Readable from any thread without the lock.
    bool IsClosed() const noexcept { return closed_.load(std::memory_order_acquire); }

    template <class E>
    requires std::derived_from<E, Event::Event<E>>
    void Fire(const E& event) { Dispatch(event); }

    // Fires a copy of the event with its background flag set to the given value.
    template <class E>
    requires std::derived_from<E, Event::Event<E>> && BackgroundEvent<E>
    void FireWithFlag(E event, bool is_background) {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        if (IsClosed()) {
            return;
        }
        static_cast<Event::EventBase&>(event).SetIsBackground(is_background);
        Dispatch(event);
    }

private:
    void Dispatch(const Event::EventBase& event);
    void Clear();
    bool IsDeliverable(IEventObserver* observer) const;

    std::recursive_mutex mutex_;
    std::vector<IEventObserver*> observers_;
    // While dispatches run (depth_ > 0): the observers that a close dropped, which still receive
    // the events being dispatched unless they unsubscribe meanwhile.
    std::vector<IEventObserver*> closing_;
    int depth_ = 0;
    std::atomic<bool> closed_{false};
};

}  // namespace Logic
