#pragma once
// The process-wide timer of the periodic entries: one thread that sleeps until the nearest entry
// is due (or until Add wakes it), then ticks every entry under the lock, which hands due jobs to
// the job queue. The scheduler's lock is taken before the queue's, never the other way round.
// Add, Remove and Clear may be called from any thread. Shutdown stops and joins the thread; the
// host stops the scheduler before the queue (ShutdownJobThreads). Construction throws
// core::invalid_operation_exception when the thread cannot start.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/singleton.h"
#include "logic/account/jobs/timer_schedule.h"

namespace Logic {

class IOReqScheduler : public core::singleton<IOReqScheduler> {
public:
    using Clock = IOTimedReq::Clock;

    IOReqScheduler();
    // A scheduler reading another clock (tests); the thread still waits in real time.
    explicit IOReqScheduler(std::function<Clock::time_point()> clock);
    ~IOReqScheduler() override;
    IOReqScheduler(const IOReqScheduler&) = delete;
    IOReqScheduler& operator=(const IOReqScheduler&) = delete;

    // Adds the entry unless an equal one is scheduled; wakes the thread either way.
    void Add(std::shared_ptr<IOTimedReq> entry);
    // Removes the first entry matching the probe; false when none, or after Shutdown.
    bool Remove(const std::shared_ptr<IOReq>& probe);
    // Removes every entry without waking the thread.
    void Clear();
    // Stops the thread; idempotent.
    void Shutdown();

    // The current time of the scheduler's clock, for building entries.
    Clock::time_point Now() const { return ReadClock(); }

private:
    void WorkerThreadFunc();

    std::function<Clock::time_point()> ReadClock;
    std::recursive_mutex Mutex;
    std::condition_variable_any AdjustTimeEvent;
    bool Adjust = false;
    TimerSchedule Entries;
    bool IsShuttingDown = false;
    std::mutex JoinMutex;
    std::thread WorkerThread;
    std::thread::id WorkerId;  // set once at construction
};

// Stops the timer, then the job queue: the program calls it before static destruction.
void ShutdownJobThreads();
// Called as the program's exit begins, on any thread, also while an event is being dispatched:
// no queued job starts any more and the running one makes no further attempt. Waits for
// nothing; ShutdownJobThreads ends the threads later.
void BeginJobThreadsShutdown();

}  // namespace Logic
