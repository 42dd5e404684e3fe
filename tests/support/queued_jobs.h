#pragma once
// Test helpers of the process's job queue: work run on its worker, a wait for the jobs queued
// before (on the worker, or on its side lane), and a worker held busy. Header-only; the test
// program links the job layer.
#include <functional>
#include <future>
#include <memory>

#include "logic/account/jobs/io_req.h"
#include "logic/account/jobs/io_req_manager.h"

namespace lumivale::test {

// Work run as a job, and the promise kept once it ran.
class WorkStep : public Logic::IOReq {
public:
    explicit WorkStep(std::function<void()> work) : work_(std::move(work)) {}
    std::promise<void> Ran;

protected:
    bool DoExecute() override {
        work_();
        Ran.set_value();
        return true;
    }

private:
    std::function<void()> work_;
};

// Runs the work on the queue's one worker, behind every job queued before the call, and returns
// once it ran. The queue stays up for the tests that follow in the same process.
inline void RunOnJobThread(std::function<void()> work) {
    auto step = std::make_shared<WorkStep>(std::move(work));
    auto ran = step->Ran.get_future();
    Logic::IOReqManager::instance()->Add(std::move(step));
    ran.wait();
}

// Returns once every job queued before the call has ended and been released.
inline void WaitForQueuedJobs() {
    RunOnJobThread([] {});
}

// Returns once every job queued on the queue's side lane before the call has ended; false when the
// lane refused the wait (it stopped).
inline bool WaitForAsideJobs() {
    auto step = std::make_shared<WorkStep>([] {});
    auto ran = step->Ran.get_future();
    if (!Logic::IOReqManager::instance()->AddAside(std::move(step))) {
        return false;
    }
    ran.wait();
    return true;
}

// Keeps the queue's one worker busy in a job from construction until Release (or destruction),
// so that jobs queued meanwhile stay queued.
class HeldWorker {
public:
    HeldWorker() {
        auto job = std::make_shared<Holding>();
        job->Release = release_.get_future().share();
        auto started = job->Started.get_future();
        Logic::IOReqManager::instance()->Add(std::move(job));
        started.wait();
    }
    ~HeldWorker() { Release(); }
    HeldWorker(const HeldWorker&) = delete;
    HeldWorker& operator=(const HeldWorker&) = delete;

    void Release() {
        if (!released_) {
            released_ = true;
            release_.set_value();
        }
    }

private:
    class Holding : public Logic::IOReq {
    public:
        std::promise<void> Started;
        std::shared_future<void> Release;

    protected:
        bool DoExecute() override {
            Started.set_value();
            Release.wait();
            return true;
        }
    };
    std::promise<void> release_;
    bool released_ = false;
};

}  // namespace lumivale::test
