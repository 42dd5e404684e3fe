#pragma once
// The rule by which every observer that owns a window handles events on the user-interface
// thread: an overriding handler first calls Repost(event); on another thread that queues a heap
// copy to the window (QMetaObject::invokeMethod, queued) and the handler returns at once; on the
// owner thread it answers false and the handler does its work. The queued call later delivers
// the copy to the same handler on the owner thread, so the work runs exactly once, in the order
// the events were fired. Copies still queued when the window goes are dropped with it. T supplies
// the window through PostTarget(). Repost itself only copies and queues; it never blocks. The
// queued call is HandedOver, so the thread checker sees the hand-off through Qt's queue.
#include <QMetaObject>
#include <QObject>
#include <memory>
#include <thread>
#include <utility>

#include "host/handed_over.h"
#include "logic/events/event_observer.h"
#include "logic/events/events.h"

namespace Client {

template <class T>
class EventObserverWindow : public Logic::IEventObserver {
public:
    EventObserverWindow() : owner_(std::this_thread::get_id()) {}

    bool IsOwnerThread() const { return std::this_thread::get_id() == owner_; }

protected:
    template <class E>
    bool Repost(const E& event) {
        if (IsOwnerThread()) {
            return false;
        }
        std::shared_ptr<const Logic::Event::EventBase> copy(event.Clone());
        QObject* target = static_cast<T*>(this)->PostTarget();
        // The queued call holds the only reference: the copy ends after its last use, where the
        // call is delivered or dropped, or here if Qt's posting call lets the call go last.
        QMetaObject::invokeMethod(
            target, HandedOver([this, copy = std::move(copy)] { copy->Deliver(*this); }),
            Qt::QueuedConnection);
        return true;
    }

private:
    std::thread::id owner_;
};

}  // namespace Client
