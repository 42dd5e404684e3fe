// The job queue's side lane: its jobs run in order on a thread of their own while the worker is
// held, the same work is not queued twice, and an exit cuts the lane's stalled request short, runs
// none of its queued jobs and joins it, also while a job of the lane waits for one it queued on
// the worker.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/text.h"
#include "interop/ops/account_ops.h"
#include "logic/account/jobs/io_req_manager.h"
#include "tests/interop/protocol_service.h"
#include "tests/jobs/tag_jobs.h"

namespace {

using namespace std::chrono_literals;

using lumivale::test::Gate;
using lumivale::test::Journal;
using lumivale::test::TagJob;

bool ReadyWithin(std::future<void>& done) {
    return done.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
}

// The lane runs while the worker is held: its jobs in the order they came, each work once however
// often it was asked for while it waited or ran; the worker's jobs are not behind them.
TEST(SideLane, ItsJobsRunInOrderBesideAHeldWorkerEachWorkOnce) {
    Journal journal;
    Gate worker;
    Gate lane;
    Logic::IOReqManager queue;
    queue.Add(std::make_shared<TagJob>(journal, "worker", worker.Body()));
    worker.started.get_future().wait();

    ASSERT_TRUE(queue.AddAside(std::make_shared<TagJob>(journal, "a", lane.Body())));
    lane.started.get_future().wait();
    EXPECT_FALSE(queue.AddAside(std::make_shared<TagJob>(journal, "a"))) << "a runs";
    EXPECT_TRUE(queue.AddAside(std::make_shared<TagJob>(journal, "b")));
    EXPECT_FALSE(queue.AddAside(std::make_shared<TagJob>(journal, "b"))) << "b waits";
    std::promise<void> lastRan;
    auto last = std::make_shared<TagJob>(journal, "c", [&] { lastRan.set_value(); });
    EXPECT_TRUE(queue.AddAside(std::move(last)));
    lane.release.set_value();
    auto ran = lastRan.get_future();
    ASSERT_TRUE(ReadyWithin(ran)) << "the lane went on while the worker was held";
    EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"worker", "a", "b", "c"}));

    // Once it ran, the same work is taken again.
    std::promise<void> againRan;
    EXPECT_TRUE(
        queue.AddAside(std::make_shared<TagJob>(journal, "a", [&] { againRan.set_value(); })));
    auto again = againRan.get_future();
    ASSERT_TRUE(ReadyWithin(again));
    worker.release.set_value();
    queue.Shutdown();
    EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"worker", "a", "b", "c", "a"}));
}

// A job of the lane that waits for a job it queued on the worker: the exit releases that job
// unrun, which ends the wait, and the lane is joined after the worker.
TEST(SideLane, AnExitEndsAWaitForTheWorkerAndJoinsTheLane) {
    Journal journal;
    Gate worker;
    auto queue = std::make_unique<Logic::IOReqManager>();
    queue->Add(std::make_shared<TagJob>(journal, "worker", worker.Body()));
    worker.started.get_future().wait();
    std::promise<void> queued;
    ASSERT_TRUE(queue->AddAside(std::make_shared<TagJob>(journal, "waiter", [&] {
        std::promise<void> step;
        auto stepEnded = step.get_future();
        auto job = std::make_shared<TagJob>(journal, "step");
        job->released_ = [&step] { step.set_value(); };
        queue->Add(std::move(job));
        queued.set_value();
        stepEnded.wait();
    })));
    queued.get_future().wait();

    auto shutdown = std::async(std::launch::async, [&] { queue->Shutdown(); });
    // The worker's job ends once the shutdown has begun (Remove is refused from then on).
    const auto probe = std::make_shared<TagJob>(journal, "none");
    while (queue->Remove(probe)) {
        std::this_thread::yield();
    }
    worker.release.set_value();
    EXPECT_EQ(shutdown.wait_for(std::chrono::minutes(2)), std::future_status::ready);
    shutdown.wait();
    std::vector<std::string> entries = journal.Entries();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"waiter", "worker"}))
        << "the step was released unrun, and its wait ended";
    EXPECT_FALSE(queue->AddAside(std::make_shared<TagJob>(journal, "late")));
}

// A request of the lane's held by the service.
class HeldAliveJob : public Logic::IOReq {
public:
    std::promise<void> Sending;
    std::promise<std::wstring> Failure;

protected:
    bool DoExecute() override {
        Sending.set_value();
        std::wstring failure;
        try {
            Interop::IsAliveRequest().Invoke();
        } catch (const std::exception& error) {
            failure = core::utf8_to_wide(error.what());
        }
        Failure.set_value(failure);
        return failure.empty();
    }
};

class SideLaneService : public lumivale::test::ProtocolTest {};

// The exit's beginning cuts the lane's stalled request short at once (not by its own time-out)
// and starts none of the lane's queued jobs; the shutdown joins the lane.
TEST_F(SideLaneService, AnExitCutsTheLanesStalledRequestAndRunsNothingQueued) {
    service.fail(lumivale::test::FaultKind::stall, "/isalive");
    Journal journal;
    auto queue = std::make_unique<Logic::IOReqManager>();
    auto job = std::make_shared<HeldAliveJob>();
    auto sending = job->Sending.get_future();
    auto failure = job->Failure.get_future();
    ASSERT_TRUE(queue->AddAside(job));
    sending.wait();
    ASSERT_TRUE(queue->AddAside(std::make_shared<TagJob>(journal, "queued")));
    ASSERT_TRUE(service.wait_for_stalls()) << "the request reached the service";

    queue->BeginShutdown();
    const bool cut = failure.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
    service.release_stalls();  // a guard: lets a lane that was not cut off end
    EXPECT_TRUE(cut);
    EXPECT_EQ(failure.get(), L"The request was cancelled.");
    auto shutdown = std::async(std::launch::async, [&] { queue->Shutdown(); });
    EXPECT_EQ(shutdown.wait_for(std::chrono::minutes(2)), std::future_status::ready);
    shutdown.wait();
    EXPECT_TRUE(journal.Entries().empty()) << "no queued job of the lane starts";
}

}  // namespace
