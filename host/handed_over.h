#pragma once
// A call handed to another thread through Qt's event queue (a queued QMetaObject::invokeMethod).
// The queue's lock and the queued slot object's reference count are inside Qt, which the thread
// checker does not see, so in a ThreadSanitizer build the call says the two hand-offs itself,
// keyed by its own address in the slot object: its making on the posting thread happens before
// its run on the receiving thread, and its run before its end, on whichever thread lets the last
// reference go (Qt's posting call may hold one until after the run). Elsewhere it is the bare
// callable. It owns the callable; it throws only what the callable throws.
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace Client {

template <class F>
class HandedOver {
public:
    explicit HandedOver(F call) : call_(std::move(call)) { Given(); }
    HandedOver(HandedOver&& other) noexcept : call_(std::move(other.call_)) { Given(); }
    HandedOver(const HandedOver&) = delete;
    HandedOver& operator=(const HandedOver&) = delete;
    HandedOver& operator=(HandedOver&&) = delete;
    // Run or dropped undelivered (its receiver went first), on either thread.
    ~HandedOver() { Taken(); }

    void operator()() {
        Taken();
        call_();
        Given();
    }

private:
    void Given() {
#if defined(__SANITIZE_THREAD__)
        __tsan_release(this);
#endif
    }
    void Taken() {
#if defined(__SANITIZE_THREAD__)
        __tsan_acquire(this);
#endif
    }

    F call_;
};

}  // namespace Client
