#pragma once
// The playlist changes the interface asks for while a large account's filter is read: each runs
// on a helper thread of the interface thread's crew, one at a time in the order asked, so the
// interface never waits for a reading of the account's photos. Changes of the filter are numbered
// (Ask): one superseded by a later ask is dropped when its turn comes, or before it is applied.
// Queuing is on only once Enable was called, and only for calls on the enabling thread; other
// callers run their change on their own thread, at once. Thread-safe; a task's exception is
// logged and dropped; Stop (and the end) drops what waits and waits for the running task, which
// never waits for the interface thread.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace Client {

class FilterQueue {
public:
    FilterQueue() = default;
    ~FilterQueue();
    FilterQueue(const FilterQueue&) = delete;
    FilterQueue& operator=(const FilterQueue&) = delete;

    // From now on, changes asked on the calling thread are queued.
    void Enable();
    // Whether a change asked now on this thread goes through the queue.
    bool IsQueuing() const;
    // Whether tasks wait or run.
    bool IsBusy() const;
    // Numbers a change of the filter; every earlier one is superseded by it.
    std::uint64_t Ask();
    bool IsLatest(std::uint64_t ask) const;
    // Runs the task after those posted before it, on a helper thread (on this one when no
    // helper can start). Nothing after Stop.
    void Post(std::function<void()> task);
    void Stop();

private:
    void Drain();
    static void RunGuarded(const std::function<void()>& task) noexcept;

    mutable std::mutex lock_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> tasks_;
    bool running_ = false;
    bool stopped_ = false;
    bool enabled_ = false;
    std::thread::id owner_;
    std::uint64_t asked_ = 0;
};

}  // namespace Client
