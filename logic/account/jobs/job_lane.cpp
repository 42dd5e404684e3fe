#include "logic/account/jobs/job_lane.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "core/log/logger.h"
#include "engine/net/cancel_flag.h"
#include "logic/account/jobs/io_req.h"

namespace Logic {

JobLane::JobLane() : Cancel(std::make_shared<Engine::Net::CancelFlag>()) {}

JobLane::~JobLane() {
    Join();
    if (Thread.joinable()) {
        // Only when the last holder let go on the lane's own thread, which is then ending.
        Thread.detach();
    }
}

bool JobLane::Add(std::shared_ptr<IOReq> job) {
    if (!job) {
        return false;
    }
    std::lock_guard<std::mutex> guard(Lock);
    if (Stopping) {
        return false;
    }
    const auto same = [&](const std::shared_ptr<IOReq>& other) { return other->IsSame(*job); };
    if ((Running && same(Running)) || std::any_of(Queue.begin(), Queue.end(), same)) {
        return false;
    }
    if (!Thread.joinable()) {
        try {
            Thread = std::thread([this] { Work(); });
        } catch (const std::system_error&) {
            core::log::write(1, L"JobLane: its thread could not be started.");
            return false;
        }
    }
    Queue.push_back(std::move(job));
    Wake.notify_one();
    return true;
}

void JobLane::Stop() {
    std::deque<std::shared_ptr<IOReq>> dropped;
    {
        std::lock_guard<std::mutex> guard(Lock);
        Stopping = true;
        dropped.swap(Queue);
        Wake.notify_all();
    }
    Cancel->Cancel();
    // Released outside the lock: a job's destructor may queue or remove jobs.
    dropped.clear();
}

void JobLane::Join() {
    Stop();
    std::lock_guard<std::mutex> join(JoinLock);
    if (Thread.joinable() && Thread.get_id() != std::this_thread::get_id()) {
        Thread.join();
    }
}

void JobLane::Work() {
    const Engine::Net::CancelScope scope(Cancel);
    for (;;) {
        std::shared_ptr<IOReq> job;
        {
            std::unique_lock<std::mutex> guard(Lock);
            Wake.wait(guard, [this] { return Stopping || !Queue.empty(); });
            if (Stopping) {
                return;
            }
            job = std::move(Queue.front());
            Queue.pop_front();
            Running = job;
        }
        job->Execute();
        {
            std::lock_guard<std::mutex> guard(Lock);
            Running.reset();
        }
        try {
            // Released outside the lock, as the queue's worker releases its jobs.
            job.reset();
        } catch (...) {
            // A job's destructor might throw. The lane goes on.
            core::log::write(1, L"JobLane: a job failed unexpectedly.");
        }
    }
}

}  // namespace Logic
