// The program's own queue and timer: a periodic entry without a sink of its own reaches the job
// queue, and ShutdownJobThreads stops the timer, then the queue. (No other test of this program
// uses the two instances.)
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "logic/account/jobs/io_req_manager.h"
#include "logic/account/jobs/io_req_scheduler.h"

namespace {

class SignalJob : public Logic::IOReq {
public:
    std::promise<void> ran;

protected:
    bool DoExecute() override {
        ran.set_value();
        return true;
    }
};

TEST(ProgramThreads, APeriodicEntryRunsOnTheQueueUntilShutdown) {
    auto job = std::make_shared<SignalJob>();
    auto ran = job->ran.get_future();
    const auto& scheduler = Logic::IOReqScheduler::instance();
    scheduler->Add(std::make_shared<Logic::IOTimedReq>(job, std::chrono::hours(1), scheduler->Now(),
                                                       Logic::IOTimedReq::FirstRun::AtOnce));
    ran.wait();

    Logic::ShutdownJobThreads();
    auto late = std::make_shared<SignalJob>();
    Logic::IOReqManager::instance()->Add(late);
    EXPECT_FALSE(Logic::IOReqManager::instance()->Remove(late));
    EXPECT_FALSE(Logic::IOReqScheduler::instance()->Remove(late));
}

}  // namespace
