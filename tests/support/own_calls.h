#pragma once
// What one job itself called on a recording provider, whatever other jobs and threads call on it
// meanwhile (a liveness poll that goes offline after the job, a periodic job between two steps of
// a test). ThreadCalls keeps the calls its own thread makes while it lives, for a job run inline;
// OwnCallsJob runs a job on the process's queue and keeps the calls made on the worker while that
// job ran (the worker runs one job at a time). Header-only; the test program links the job layer.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "logic/account/jobs/io_req.h"
#include "tests/support/recording_provider.h"

namespace lumivale::test {

// The calls made on the thread that built it, from then on; read it on that thread.
class ThreadCalls {
public:
    explicit ThreadCalls(const RecordingProvider& provider)
        : provider_(provider), mark_(provider.CallMark()) {}

    std::vector<std::wstring> Calls() const { return provider_.CallsOnThisThreadSince(mark_); }
    std::size_t Count(const std::wstring& slot) const {
        const auto calls = Calls();
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), slot));
    }

private:
    const RecordingProvider& provider_;
    std::size_t mark_;
};

// A job queued in place of another: runs it and keeps the calls it made on the provider. Stands
// for the job in the queue's comparisons (Remove, Extract, AbortRunning). Read once it has ended.
class OwnCallsJob : public Logic::IOReq {
public:
    OwnCallsJob(std::shared_ptr<Logic::IOReq> job, std::shared_ptr<RecordingProvider> provider)
        : job_(std::move(job)), provider_(std::move(provider)) {}

    std::size_t Count(const std::wstring& slot) const {
        std::lock_guard<std::mutex> guard(lock_);
        return static_cast<std::size_t>(std::count(calls_.begin(), calls_.end(), slot));
    }

    bool IsSame(const Logic::IOReq& other) const override { return job_->IsSame(other); }
    std::wstring GetName() const override { return job_->GetName(); }
    bool AcceptAbort() override { return job_->AcceptAbort(); }

protected:
    bool DoExecute() override {
        const ThreadCalls own(*provider_);
        const bool outcome = job_->Execute();
        std::lock_guard<std::mutex> guard(lock_);
        calls_ = own.Calls();
        return outcome;
    }

private:
    std::shared_ptr<Logic::IOReq> job_;
    std::shared_ptr<RecordingProvider> provider_;
    mutable std::mutex lock_;
    std::vector<std::wstring> calls_;
};

}  // namespace lumivale::test
