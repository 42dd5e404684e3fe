#include "logic/account/jobs/io_req_manager.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

#include "core/exceptions.h"
#include "core/log/logger.h"
#include "engine/net/cancel_flag.h"

namespace Logic {

IOReqManager::IOReqManager() : Cancel(std::make_shared<Engine::Net::CancelFlag>()) {
    try {
        WorkerThread = std::thread([this] { WorkerThreadFunc(); });
        WorkerId = WorkerThread.get_id();
    } catch (const std::system_error&) {
        core::log::write(1, L"Unable to create the IOReqManager worker thread.");
        throw core::invalid_operation_exception("Unable to create the IOReqManager worker thread.");
    }
}

IOReqManager::~IOReqManager() {
    Shutdown();
    if (WorkerThread.joinable()) {
        // Only when the last holder let go on the worker itself, which is then ending.
        WorkerThread.detach();
    }
}

void IOReqManager::Add(std::shared_ptr<IOReq> job) {
    Put(std::move(job), false);
}

void IOReqManager::AddFirst(std::shared_ptr<IOReq> job) {
    Put(std::move(job), true);
}

bool IOReqManager::RunBeside(std::shared_ptr<IOReq> job) {
    if (!job) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(Mutex);
    if (IsShuttingDown) {
        return false;
    }
    try {
        // The job is released on its helper, as the worker releases its jobs.
        return Helpers->Start([job = std::move(job)]() mutable {
            job->Execute();
            job.reset();
        });
    } catch (...) {
        core::log::write(1, L"IOReqManager::RunBeside: the job could not be handed over.");
        return false;
    }
}

bool IOReqManager::AddAside(std::shared_ptr<IOReq> job) {
    {
        std::lock_guard<std::recursive_mutex> guard(Mutex);
        if (IsShuttingDown) {
            return false;
        }
    }
    // A shutdown begun meanwhile has stopped the lane, which refuses the job.
    return Aside.Add(std::move(job));
}

void IOReqManager::Put(std::shared_ptr<IOReq> job, bool front) {
    if (!job) {
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(Mutex);
    if (IsShuttingDown) {
        return;
    }
    if (front) {
        Queue.push_front(std::move(job));
    } else {
        Queue.push_back(std::move(job));
    }
    ExecuteEvent.notify_one();
}

bool IOReqManager::Remove(const std::shared_ptr<IOReq>& probe) {
    // Declared before the guard: the removed jobs are released after the lock.
    std::vector<std::shared_ptr<IOReq>> removed;
    std::lock_guard<std::recursive_mutex> guard(Mutex);
    if (IsShuttingDown) {
        return false;
    }
    removed = Extract(probe);
    return true;
}

std::vector<std::shared_ptr<IOReq>> IOReqManager::Extract(const std::shared_ptr<IOReq>& probe) {
    std::vector<std::shared_ptr<IOReq>> removed;
    std::lock_guard<std::recursive_mutex> guard(Mutex);
    if (IsShuttingDown) {
        return removed;
    }
    core::log::write(4, L"IOReqManager::Remove.");
    if (!probe) {
        return removed;
    }
    const auto kept = std::stable_partition(Queue.begin(), Queue.end(),
                                            [&](const auto& job) { return !job->IsSame(*probe); });
    std::move(kept, Queue.end(), std::back_inserter(removed));
    Queue.erase(kept, Queue.end());
    return removed;
}

bool IOReqManager::AbortRunning(const std::shared_ptr<IOReq>& probe) {
    std::lock_guard<std::recursive_mutex> guard(Mutex);
    if (!probe || !Running || !Running->IsSame(*probe) || !Running->AcceptAbort()) {
        return false;
    }
    core::log::write(4, L"IOReqManager::AbortRunning.");
    Cancel->Cancel();
    return true;
}

void IOReqManager::BeginShutdown() {
    std::deque<std::shared_ptr<IOReq>> dropped;
    {
        std::lock_guard<std::recursive_mutex> guard(Mutex);
        const bool first = !IsShuttingDown;
        if (first) {
            IsShuttingDown = true;
            dropped.swap(Queue);
            ExecuteEvent.notify_all();
        }
        Cancel->Cancel();
        if (first) {
            core::log::write(4, L"IOReqManager::BeginShutdown: no job attempt from here on.");
        }
    }
    // Released outside the lock: a job's destructor may add or remove jobs.
    dropped.clear();
    Aside.Stop();
}

void IOReqManager::Shutdown() {
    BeginShutdown();
    // A job may call Shutdown on the worker itself; the thread is then joined by a later call. The
    // worker never takes the join's lock: another thread may hold it while joining the worker.
    if (std::this_thread::get_id() == WorkerId) {
        return;
    }
    std::lock_guard<std::mutex> join(JoinMutex);
    if (WorkerThread.joinable()) {
        WorkerThread.join();
        core::log::write(4, L"IOReqManager was released.");
    }
    // A job of the lane waiting for one it queued on the worker had it run or released by now.
    Aside.Join();
    // No job is run beside any more (IsShuttingDown); those running end, then their helpers.
    Helpers.reset();
}

std::shared_ptr<IOReq> IOReqManager::Take(std::shared_ptr<Engine::Net::CancelFlag>& flag) {
    std::unique_lock<std::recursive_mutex> guard(Mutex);
    ExecuteEvent.wait(guard, [this] { return IsShuttingDown || !Queue.empty(); });
    if (IsShuttingDown) {
        core::log::write(4, L"IOReqManager WorkerThreadFunc: ShutdownEvent.");
        return nullptr;
    }
    core::log::write(4, L"IOReqManager WorkerThreadFunc: ExecuteEvent.");
    std::shared_ptr<IOReq> job = std::move(Queue.front());
    Queue.pop_front();
    if (Cancel->IsCancelled()) {
        // The last job was aborted; this one starts with requests of its own.
        Cancel = std::make_shared<Engine::Net::CancelFlag>();
    }
    flag = Cancel;
    Running = job;
    return job;
}

void IOReqManager::WorkerThreadFunc() {
    std::shared_ptr<Engine::Net::CancelFlag> flag;
    while (std::shared_ptr<IOReq> job = Take(flag)) {
        try {
            const Engine::Net::CancelScope scope(flag);
            job->Execute();
        } catch (...) {
            // Execute does not throw; kept for the scope. The worker goes on.
            core::log::write(1, L"IOReqManager WorkerThreadFunc: a job failed unexpectedly.");
        }
        {
            std::lock_guard<std::recursive_mutex> guard(Mutex);
            Running.reset();
        }
        try {
            job.reset();
        } catch (...) {
            // A job's destructor might throw. The worker goes on.
            core::log::write(1, L"IOReqManager WorkerThreadFunc: a job failed unexpectedly.");
        }
    }
}

}  // namespace Logic
