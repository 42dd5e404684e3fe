#pragma once
// A flag that aborts the requests sent on the threads that carry it. A thread carries a flag for
// the life of a CancelScope; every request sent on that thread checks the flag before it starts
// and from libcurl's progress callback, and Cancel also shuts down the sockets of the transfers
// running under the flag, so a stalled transfer ends at once. A cancelled request throws
// core::http_exception (status 0) "The request was cancelled.". Thread-safe; never reset.
#include <atomic>
#include <memory>
#include <mutex>
#include <set>

namespace Engine::Net {

// The cancel flag and the sockets of the transfers under it; thread-safe, never reset.
class CancelFlag {
public:
    // Sets the flag and shuts down the open sockets of the transfers under it.
    void Cancel();
    bool IsCancelled() const noexcept { return cancelled_.load(std::memory_order_acquire); }
    // Runs the step unless the flag is set, with Cancel waiting meanwhile: whatever the step
    // does comes before everything done after a Cancel. False (the step not run) once set.
    template <class Step>
    bool UnlessCancelled(Step&& step) {
        std::lock_guard<std::mutex> guard(lock_);
        if (IsCancelled()) {
            return false;
        }
        step();
        return true;
    }

    // For the transport: the sockets of running transfers. Registering on a cancelled flag
    // shuts the socket down at once.
    void AddSocket(int socket);
    void RemoveSocket(int socket);

    // The flag the calling thread carries; empty when none.
    static std::shared_ptr<CancelFlag> Current();

private:
    std::atomic<bool> cancelled_{false};
    std::mutex lock_;
    std::set<int> sockets_;
};

// Makes the calling thread carry the flag until the scope ends (scopes nest).
class CancelScope {
public:
    explicit CancelScope(std::shared_ptr<CancelFlag> flag);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

private:
    std::shared_ptr<CancelFlag> previous_;
};

}  // namespace Engine::Net
