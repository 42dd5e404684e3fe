#include "logic/events/event_dispatcher.h"

#include <algorithm>
#include <exception>

#include "core/format.h"
#include "core/log/logger.h"
#include "logic/events/event_dump.h"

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
    // Refused once closed, but an observer leaving then is still not called by the dispatch
    // that is finishing.
    closing_.erase(std::remove(closing_.begin(), closing_.end(), observer), closing_.end());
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
    if (depth_ > 0) {
        // A dispatch in progress still delivers its event to the observers it started with.
        closing_.insert(closing_.end(), observers_.begin(), observers_.end());
    }
    observers_.clear();
}

bool EventDispatcher::IsDeliverable(IEventObserver* observer) const {
    const auto has = [observer](const std::vector<IEventObserver*>& list) {
        return std::find(list.begin(), list.end(), observer) != list.end();
    };
    return has(observers_) || has(closing_);
}

void EventDispatcher::Dispatch(const Event::EventBase& event) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (IsClosed()) {
        return;
    }
    // A dump names every element of a list event: it is built only when a sink would write it.
    if (core::log::admits(Event::DumpSeverity)) {
        Guarded(event, "the dump", [&] { event.Dump(); });
    }
    // Observers subscribed during the dispatch wait for the next event; one unsubscribed during
    // it (for example because it is being destroyed) is not called any more.
    const std::vector<IEventObserver*> observers = observers_;
    ++depth_;
    for (IEventObserver* observer : observers) {
        if (IsDeliverable(observer)) {
            Guarded(event, "an observer", [&] { event.Deliver(*observer); });
        }
    }
    if (--depth_ == 0) {
        closing_.clear();
    }
}

}  // namespace Logic
