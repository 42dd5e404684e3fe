#pragma once
// A job that runs one function on the job queue's worker, for tests that need a job of their own
// in the queue (one that holds the worker, or one that must never start). It owns the function
// only; the queue's threading rules apply; what the function throws is the queue's to handle.
#include <functional>
#include <utility>

#include "logic/account/jobs/io_req.h"

namespace lumivale::test {

class FunctionJob : public Logic::IOReq {
public:
    explicit FunctionJob(std::function<void()> work) : work_(std::move(work)) {}

protected:
    bool DoExecute() override {
        work_();
        return true;
    }

private:
    std::function<void()> work_;
};

}  // namespace lumivale::test
