// The job queue: order behind a running job, removal, calls after shutdown, a job run beside the
// worker, jobs that throw, and an exit that aborts a request stalled in the test service, with no
// retry and no job after it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "interop/ops/account_ops.h"
#include "logic/account/jobs/io_net_req.h"
#include "logic/account/jobs/io_req_manager.h"
#include "tests/interop/protocol_service.h"
#include "tests/jobs/tag_jobs.h"
#include "tests/support/recording_provider.h"

namespace {

using lumivale::test::Gate;
using lumivale::test::Journal;
using lumivale::test::TagJob;

// Opens the gate once the queue's shutdown has begun (Remove is refused from then on).
std::thread ReleaseOnceShuttingDown(Logic::IOReqManager& queue, Journal& journal, Gate& gate) {
    return std::thread([&queue, &journal, &gate] {
        const auto probe = std::make_shared<TagJob>(journal, "none");
        while (queue.Remove(probe)) {
            std::this_thread::yield();
        }
        gate.release.set_value();
    });
}

// Jobs added behind a running job: Add at the back, AddFirst at the front (the last one first).
TEST(JobQueue, JobsAddedBehindARunningJobRunInOrder) {
    struct Row {
        std::vector<std::pair<std::string, bool>> adds;  // tag, at the front
        std::vector<std::string> ran;
    };
    const Row rows[] = {
        {{{"a", false}, {"b", false}, {"c", false}}, {"long", "a", "b", "c"}},
        {{{"a", false}, {"b", false}, {"f", true}}, {"long", "f", "a", "b"}},
        {{{"a", false}, {"f", true}, {"g", true}, {"b", false}}, {"long", "g", "f", "a", "b"}},
    };
    for (const Row& row : rows) {
        Journal journal;
        Gate gate;
        Logic::IOReqManager queue;
        auto all = journal.Expect(row.ran.size());
        queue.Add(std::make_shared<TagJob>(journal, "long", gate.Body()));
        gate.started.get_future().wait();
        for (const auto& [tag, front] : row.adds) {
            auto job = std::make_shared<TagJob>(journal, tag);
            front ? queue.AddFirst(std::move(job)) : queue.Add(std::move(job));
        }
        gate.release.set_value();
        all.wait();
        EXPECT_EQ(journal.Entries(), row.ran);
    }
}

TEST(JobQueue, RemoveDropsTheMatchingQueuedJobsOnly) {
    Journal journal;
    Gate gate;
    Logic::IOReqManager queue;
    queue.Add(std::make_shared<TagJob>(journal, "x", gate.Body()));
    gate.started.get_future().wait();
    for (const char* tag : {"a", "x", "b", "x", "c"}) {
        queue.Add(std::make_shared<TagJob>(journal, tag));
    }
    EXPECT_TRUE(queue.Remove(std::make_shared<TagJob>(journal, "x")));
    EXPECT_TRUE(queue.Remove(std::make_shared<TagJob>(journal, "none")));
    auto rest = journal.Expect(4);
    gate.release.set_value();
    rest.wait();
    // The running "x" went on; the queued ones are gone, the others kept their order.
    EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"x", "a", "b", "c"}));
}

TEST(JobQueue, AfterShutdownAddsAreDroppedAndRemovesRefused) {
    Journal journal;
    Gate gate;
    auto queue = std::make_unique<Logic::IOReqManager>();
    queue->Add(std::make_shared<TagJob>(journal, "running", gate.Body()));
    gate.started.get_future().wait();
    auto queued = std::make_shared<TagJob>(journal, "queued");
    std::weak_ptr<TagJob> watch = queued;
    queue->Add(std::move(queued));
    // The running job ends only once the shutdown has begun.
    std::thread releaser = ReleaseOnceShuttingDown(*queue, journal, gate);
    queue->Shutdown();
    releaser.join();
    EXPECT_TRUE(watch.expired());
    queue->Add(std::make_shared<TagJob>(journal, "late"));
    queue->AddFirst(std::make_shared<TagJob>(journal, "late"));
    EXPECT_FALSE(queue->Remove(std::make_shared<TagJob>(journal, "late")));
    queue->Shutdown();
    queue.reset();
    EXPECT_EQ(journal.Entries(), std::vector<std::string>{"running"});
}

// The worker never waits for the lock that a thread joining it holds.
TEST(JobQueue, AJobStoppingItsOwnQueueDuringAShutdownEnds) {
    Journal journal;
    Gate gate;
    auto queue = std::make_unique<Logic::IOReqManager>();
    queue->Add(std::make_shared<TagJob>(journal, "stopper", [&] {
        gate.Body()();
        queue->Shutdown();
    }));
    gate.started.get_future().wait();
    std::thread releaser = ReleaseOnceShuttingDown(*queue, journal, gate);
    queue->Shutdown();
    releaser.join();
    EXPECT_EQ(journal.Entries(), std::vector<std::string>{"stopper"});
}

// A job run beside the worker starts while the worker's job is held; the shutdown waits for it to
// end (it is not cut short), and refuses any later one.
TEST(JobQueue, AJobRunBesideStartsAtOnceAndTheShutdownWaitsForIt) {
    Journal journal;
    Gate worker;
    Gate beside;
    auto queue = std::make_unique<Logic::IOReqManager>();
    queue->Add(std::make_shared<TagJob>(journal, "running", worker.Body()));
    worker.started.get_future().wait();
    ASSERT_TRUE(queue->RunBeside(std::make_shared<TagJob>(journal, "beside", [&] {
        beside.Body()();
        // A slow end once released: a shutdown that did not wait for its helpers would return
        // before it.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        journal.Note("beside ended");
    })));
    beside.started.get_future().wait();
    worker.release.set_value();

    std::thread releaser = ReleaseOnceShuttingDown(*queue, journal, beside);
    queue->Shutdown();
    EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"running", "beside", "beside ended"}));
    releaser.join();
    EXPECT_FALSE(queue->RunBeside(std::make_shared<TagJob>(journal, "late")));
    queue.reset();
    EXPECT_EQ(journal.Entries().size(), 3U);
}

TEST(JobQueue, AJobThatThrowsDoesNotStopTheWorker) {
    Journal journal;
    Logic::IOReqManager queue;
    auto all = journal.Expect(4);
    queue.Add(std::make_shared<TagJob>(journal, "std", [] { throw std::runtime_error("boom"); }));
    queue.Add(std::make_shared<TagJob>(journal, "int", [] { throw 7; }));
    queue.Add(std::make_shared<TagJob>(journal, "core",
                                       [] { throw core::invalid_operation_exception("x"); }));
    queue.Add(std::make_shared<TagJob>(journal, "after"));
    all.wait();
    EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"std", "int", "core", "after"}));
}

// A liveness request that reports its outcome.
class AliveJob : public Logic::IONetReq {
public:
    explicit AliveJob(const std::shared_ptr<Logic::IRecordCacheProvider>& provider)
        : IONetReq(provider, Logic::JobKind::IsAlive) {}
    std::promise<void> Sending;
    std::wstring Failure;
    std::atomic<int> Attempts{0};

protected:
    bool DoWork(Logic::IRecordCacheProvider& /*provider*/) override {
        if (Attempts++ == 0) {
            Sending.set_value();
        }
        return Interop::IsAliveRequest().Invoke();
    }
    void RaiseFailed(Logic::IRecordCacheProvider& /*provider*/, const std::wstring& text) override {
        Failure = text;
    }
};

// Each test talks to its own service (the endpoints are built again from its environment).
class JobQueueService : public lumivale::test::ProtocolTest {};

TEST_F(JobQueueService, AnExitAbortsAStalledRequestStartsNothingMoreAndJoins) {
    service.fail(lumivale::test::FaultKind::stall, "/isalive");
    auto provider = lumivale::test::RecordingProvider::Create();
    auto job = std::make_shared<AliveJob>(provider);
    auto sending = job->Sending.get_future();
    auto queue = std::make_unique<Logic::IOReqManager>();
    Journal journal;
    queue->Add(job);
    sending.wait();
    queue->Add(std::make_shared<TagJob>(journal, "queued"));
    ASSERT_TRUE(service.wait_for_stalls()) << "the request reached the service";

    // The exit begins: the call returns while the request is still held by the service.
    auto begin = std::async(std::launch::async, [&] { queue->BeginShutdown(); });
    EXPECT_EQ(begin.wait_for(std::chrono::minutes(2)), std::future_status::ready);
    queue->Add(std::make_shared<TagJob>(journal, "added after"));
    // Without the abort the request would end only by its own time-out, with another text.
    auto shutdown = std::async(std::launch::async, [&] { queue->Shutdown(); });
    const bool joined = shutdown.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
    service.release_stalls();  // a guard: lets a worker that was not aborted end
    shutdown.wait();
    EXPECT_TRUE(joined);
    EXPECT_EQ(job->Attempts, 1) << "a cancelled request is not sent again";
    EXPECT_EQ(job->Failure, L"The request was cancelled.");
    EXPECT_EQ(provider->CallCount(L"SetOffline"), 1U);
    EXPECT_TRUE(journal.Entries().empty()) << "no queued or later job starts";
    service.release_stalls();
}

TEST_F(JobQueueService, AQueuedLivenessJobReachesTheService) {
    auto provider = lumivale::test::RecordingProvider::Create();
    Logic::IOReqManager queue;
    queue.Add(std::make_shared<AliveJob>(provider));
    ASSERT_TRUE(provider->WaitForEvents(1));
    EXPECT_EQ(provider->Calls(), std::vector<std::wstring>{L"SetOnline"});
}

}  // namespace
