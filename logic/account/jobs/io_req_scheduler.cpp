/*
 * Keeps the periodic entries ticking from one worker thread. Entries, Adjust and IsShuttingDown
 * are shared under Mutex: callers change them and signal AdjustTimeEvent, while the worker holds
 * the lock throughout its loop and gives it up just for the wait. Each pass asks Entries.Step how
 * long to sleep next. Stopping takes two steps, the flag under Mutex and then the join under
 * JoinMutex, so that the worker can still get Mutex and leave.
 */
#include "logic/account/jobs/io_req_scheduler.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <system_error>
#include <utility>

#include "core/exceptions.h"
#include "core/log/logger.h"
#include "logic/account/jobs/io_req_manager.h"

namespace Logic {

IOReqScheduler::IOReqScheduler() : IOReqScheduler([] { return Clock::now(); }) {}

IOReqScheduler::IOReqScheduler(std::function<Clock::time_point()> clock)
    : ReadClock(std::move(clock)) {
    try {
        WorkerThread = std::thread([this] { WorkerThreadFunc(); });
        WorkerId = WorkerThread.get_id();
    } catch (const std::system_error&) {
        core::log::write(2, L"Unable to create the IOReqScheduler worker thread.");
        throw core::invalid_operation_exception(
            "Unable to create the IOReqScheduler worker thread.");
    }
}

IOReqScheduler::~IOReqScheduler() {
    Shutdown();
    // Still joinable here only when the destructor runs on the worker itself, where Shutdown
    // returns without joining; destroying a joinable std::thread would terminate the program.
    if (WorkerThread.joinable()) {
        WorkerThread.detach();
    }
}

void IOReqScheduler::Add(std::shared_ptr<IOTimedReq> entry) {
    std::lock_guard<std::recursive_mutex> guard(Mutex);
    if (IsShuttingDown) {
        return;
    }
    Entries.Add(std::move(entry));
    // The flag carries the wake-up, not the notification: an Add that comes before the worker
    // waits is still seen by the wait's predicate.
    Adjust = true;
    AdjustTimeEvent.notify_one();
}

bool IOReqScheduler::Remove(const std::shared_ptr<IOReq>& probe) {
    std::lock_guard<std::recursive_mutex> guard(Mutex);
    if (IsShuttingDown) {
        return false;
    }
    core::log::write(4, L"IOReqScheduler::Remove.");
    return probe && Entries.Remove(*probe);
}

void IOReqScheduler::Clear() {
    std::lock_guard<std::recursive_mutex> guard(Mutex);
    Entries.Clear();
}

void IOReqScheduler::Shutdown() {
    {
        std::lock_guard<std::recursive_mutex> guard(Mutex);
        if (!IsShuttingDown) {
            IsShuttingDown = true;
            Entries.Clear();
            AdjustTimeEvent.notify_all();
        }
    }
    // A job may call Shutdown on the worker itself; the thread is then joined by a later call. The
    // worker never takes the join's lock: another thread may hold it while joining the worker.
    if (std::this_thread::get_id() == WorkerId) {
        return;
    }
    std::lock_guard<std::mutex> join(JoinMutex);
    if (WorkerThread.joinable()) {
        WorkerThread.join();
        core::log::write(4, L"IOReqScheduler was released.");
    }
}

void IOReqScheduler::WorkerThreadFunc() {
    std::unique_lock<std::recursive_mutex> guard(Mutex);
    // The first pass ticks at once.
    std::optional<std::chrono::milliseconds> wait = std::chrono::milliseconds(0);
    for (;;) {
        const auto woken = [this] { return IsShuttingDown || Adjust; };
        // No value means that Step named no time, so the thread sleeps until Add or Shutdown; a
        // wait of zero skips the sleep.
        if (!wait) {
            AdjustTimeEvent.wait(guard, woken);
        } else if (wait->count() > 0) {
            AdjustTimeEvent.wait_for(guard, *wait, woken);
        }
        if (IsShuttingDown) {
            core::log::write(4, L"IOReqScheduler WorkerThreadFunc: ShutdownEvent.");
            return;
        }
        // Cleared before Step, because a tick may reach Add on this same thread through the
        // recursive lock; clearing it afterwards would lose that request.
        Adjust = false;
        core::log::write(4, L"IOReqScheduler WorkerThreadFunc: (WAIT_TIMEOUT or AdjustTimeEvent).");
        try {
            wait = Entries.Step(ReadClock());
        } catch (...) {
            // An exception leaving the thread function would terminate the program, so a failed
            // tick is logged and tried again a second later.
            core::log::write(2, L"IOReqScheduler WorkerThreadFunc: a tick failed.");
            wait = std::chrono::milliseconds(1000);
        }
        if (wait && wait->count() < 1) {
            // An entry with no interval never makes the thread spin.
            wait = std::chrono::milliseconds(1);
        }
    }
}

void ShutdownJobThreads() {
    // The timer goes first, since its ticks feed the queue.
    IOReqScheduler::instance()->Shutdown();
    IOReqManager::instance()->Shutdown();
}

void BeginJobThreadsShutdown() {
    IOReqManager::instance()->BeginShutdown();
}

}  // namespace Logic
