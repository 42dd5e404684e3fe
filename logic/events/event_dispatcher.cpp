#include "logic/events/event_dispatcher.h"

#include <algorithm>
#include <exception>

#include "core/format.h"
#include "core/log/logger.h"

namespace Logic {

namespace {

void LogFailure(const Event::EventBase& event, const char* step, const char* reason) noexcept {
    try {
        core::log::write(1, core::format(L"EventDispatcher::Fire - %s of %s(%d) failed: '%s'", step,
                                         event.GetName(), event.GetId(), reason));
    } catch (...) {
        // Nothing is left to report with.
    }
}

// Runs one step of a dispatch; a failure is logged, never passed on.
template <class Step>
void Guarded(const Event::EventBase& event, const char* step, Step&& run) noexcept {
    try {
        run();
    } catch (const std::exception& error) {
        LogFailure(event, step, error.what());
    } catch (...) {
        LogFailure(event, step, "unknown exception");
    }
}

}  // namespace

EventDispatcher::~EventDispatcher() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    closed_.store(true, std::memory_order_release);
    observers_.clear();
}

bool EventDispatcher::Subscribe(IEventObserver* observer) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (IsClosed() || observer == nullptr ||
        std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) {
        return false;
    }
    observers_.push_back(observer);
    return true;
}

bool EventDispatcher::Unsubscribe(IEventObserver* observer) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (IsClosed() || observer == nullptr) {
        return false;
    }
    const auto found = std::find(observers_.begin(), observers_.end(), observer);
    if (found == observers_.end()) {
        return false;
    }
    observers_.erase(found);
    return true;
}

void EventDispatcher::Close() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    closed_.store(true, std::memory_order_release);
    Clear();
}

void EventDispatcher::Clear() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    observers_.clear();
}

void EventDispatcher::Dispatch(const Event::EventBase& event) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (IsClosed()) {
        return;
    }
    Guarded(event, "the dump", [&] { event.Dump(); });
    // Observers subscribed during the dispatch wait for the next event; one unsubscribed (or
    // gone with the closed dispatcher) during it is not called any more.
    const std::vector<IEventObserver*> observers = observers_;
    for (IEventObserver* observer : observers) {
        if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
            continue;
        }
        Guarded(event, "an observer", [&] { event.Deliver(*observer); });
    }
}

}  // namespace Logic
