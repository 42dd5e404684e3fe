#pragma once
// Test helper: waits for the jobs of the process's job queue. Header-only; the test program links
// the job layer.
#include <future>
#include <memory>

#include "logic/jobs/io_req.h"
#include "logic/jobs/io_req_manager.h"

namespace lumivale::test {

// Returns once every job queued before the call has ended and been released: a marker job queued
// behind them runs only then, the queue having one worker.
inline void WaitForQueuedJobs() {
    class Marker : public Logic::IOReq {
    public:
        std::promise<void> Ran;

    protected:
        bool DoExecute() override {
            Ran.set_value();
            return true;
        }
    };
    auto marker = std::make_shared<Marker>();
    auto ran = marker->Ran.get_future();
    Logic::IOReqManager::instance()->Add(std::move(marker));
    ran.wait();
}

}  // namespace lumivale::test
