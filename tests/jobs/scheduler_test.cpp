// The periodic entries: the scheduling rule as a step over given times, then the timer thread's
// wake-up and shut-down.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "logic/account/jobs/io_req_scheduler.h"
#include "logic/account/jobs/timer_schedule.h"

namespace {

using Clock = Logic::IOTimedReq::Clock;
using FirstRun = Logic::IOTimedReq::FirstRun;
using std::chrono::milliseconds;

// A job known by its name; jobs named "IsAliveIOReq" are the same work, as liveness polls are.
class NamedJob : public Logic::IOReq {
public:
    explicit NamedJob(std::wstring name) : name_(std::move(name)) {}
    // Jobs of any other name are not the same as anything, not even as themselves. That lets the
    // tests add two entries of one name and have only liveness polls refused.
    bool IsSame(const IOReq& other) const override {
        return name_ == L"IsAliveIOReq" && other.GetName() == name_;
    }
    std::wstring GetName() const override { return name_; }

protected:
    bool DoExecute() override { return true; }

private:
    std::wstring name_;
};

// Collects the jobs that entries hand over.
struct Handed {
    std::vector<std::shared_ptr<Logic::IOReq>> jobs;
    // The sink keeps a pointer to this object, so Handed must outlive the entries that hold it;
    // the tests declare it before the schedule for that reason.
    Logic::IOTimedReq::Sink Sink() {
        return [this](const std::shared_ptr<Logic::IOReq>& job) { jobs.push_back(job); };
    }
};

const Clock::time_point kStart = Clock::time_point(milliseconds(1000000));

TEST(TimerSchedule, AnEntryRunsOneIntervalAfterItsStartOrAtOnce) {
    Handed handed;
    Logic::TimerSchedule schedule;
    auto poll = std::make_shared<NamedJob>(L"EventGetNewIOReq");
    auto check = std::make_shared<NamedJob>(L"UpdateCheckIOReq");
    schedule.Add(std::make_shared<Logic::IOTimedReq>(poll, milliseconds(60000), kStart,
                                                     FirstRun::AtOnce, handed.Sink()));
    schedule.Add(std::make_shared<Logic::IOTimedReq>(check, milliseconds(86400000), kStart,
                                                     FirstRun::AfterInterval, handed.Sink()));

    // Step hands over what is due and returns the wait until the nearest next entry: the poll's
    // minute, not the check's day.
    EXPECT_EQ(schedule.Step(kStart), milliseconds(60000));
    ASSERT_EQ(handed.jobs.size(), 1U);
    EXPECT_EQ(handed.jobs[0], poll);

    EXPECT_EQ(schedule.Step(kStart + milliseconds(59999)), milliseconds(1));
    EXPECT_EQ(handed.jobs.size(), 1U);
    // An entry is due at exactly its time, not one tick later: at 59999 there was 1 ms left, at
    // 60000 the job is handed over and a full interval begins.
    EXPECT_EQ(schedule.Step(kStart + milliseconds(60000)), milliseconds(60000));
    EXPECT_EQ(handed.jobs.size(), 2U);
    EXPECT_EQ(handed.jobs[1], poll);

    // Both entries are due: the time is one interval of the check and 1440 of the poll. The check
    // was added second and is handed over last; the wait is again the poll's minute.
    EXPECT_EQ(schedule.Step(kStart + milliseconds(86400000)), milliseconds(60000));
    EXPECT_EQ(handed.jobs.back(), check);
}

TEST(TimerSchedule, NothingRunsEarlyWhereAThirtyTwoBitCountWouldWrap) {
    // 10 ms before a 32-bit millisecond count would wrap.
    const Clock::time_point near_wrap(milliseconds(0xFFFFFFFFLL - 10));
    Handed handed;
    Logic::TimerSchedule schedule;
    schedule.Add(std::make_shared<Logic::IOTimedReq>(std::make_shared<NamedJob>(L"poll"),
                                                     milliseconds(5000), near_wrap,
                                                     FirstRun::AfterInterval, handed.Sink()));
    // The entry is due at 4294972285, which cut to 32 bits would be 4989 and look long past.
    // Offset 11 is the first time beyond the 32-bit range, and 4999 the last millisecond before
    // the entry is due.
    for (const int later : {0, 11, 20, 4999}) {
        EXPECT_EQ(schedule.Step(near_wrap + milliseconds(later)), milliseconds(5000 - later));
    }
    EXPECT_TRUE(handed.jobs.empty());
    EXPECT_EQ(schedule.Step(near_wrap + milliseconds(5000)), milliseconds(5000));
    EXPECT_EQ(handed.jobs.size(), 1U);
}

TEST(TimerSchedule, ASecondLivenessPollIsRefusedOthersAreAdded) {
    Handed handed;
    Logic::TimerSchedule schedule;
    const auto entry = [&](const wchar_t* name) {
        return std::make_shared<Logic::IOTimedReq>(std::make_shared<NamedJob>(name),
                                                   milliseconds(5000), kStart,
                                                   FirstRun::AfterInterval, handed.Sink());
    };
    EXPECT_TRUE(schedule.Add(entry(L"IsAliveIOReq")));
    EXPECT_FALSE(schedule.Add(entry(L"IsAliveIOReq")));
    EXPECT_TRUE(schedule.Add(entry(L"UpdateCheckIOReq")));
    EXPECT_TRUE(schedule.Add(entry(L"UpdateCheckIOReq")));
    // One liveness poll and both update checks: the refused entry was not kept.
    EXPECT_EQ(schedule.Size(), 3U);

    // Remove finds its entry through IsSame, so a separate job of the same name is enough; the
    // second call finds nothing left to remove.
    const NamedJob probe(L"IsAliveIOReq");
    EXPECT_TRUE(schedule.Remove(probe));
    EXPECT_FALSE(schedule.Remove(probe));
    EXPECT_EQ(schedule.Size(), 2U);
    schedule.Clear();
    // An empty schedule has no next time, so Step returns no value rather than a wait of zero.
    EXPECT_FALSE(schedule.Step(kStart).has_value());
}

// The timer thread over a clock the test sets.
class TimerThread : public testing::Test {
protected:
    // Atomic because the timer thread reads it through the scheduler's clock. It is declared
    // before the scheduler, so it is destroyed after it and outlasts the clock function that reads
    // it.
    std::atomic<Clock::rep> now{kStart.time_since_epoch().count()};
    Logic::IOReqScheduler scheduler{
        [this] { return Clock::time_point(Clock::duration(now.load())); }};
};

TEST_F(TimerThread, AnAddedEntryDueAtOnceIsHandedOverByTheThread) {
    // The sink's state is shared with the thread: it may still be inside call_once, past the
    // set_value that wakes this test, when the test's own frame is gone.
    struct Holder {
        std::promise<std::shared_ptr<Logic::IOReq>> handed;
        std::once_flag once;
    };
    const auto holder = std::make_shared<Holder>();
    auto handed = holder->handed.get_future();
    auto job = std::make_shared<NamedJob>(L"EventGetNewIOReq");
    scheduler.Add(std::make_shared<Logic::IOTimedReq>(
        job, milliseconds(60000), scheduler.Now(), FirstRun::AtOnce,
        [holder](const std::shared_ptr<Logic::IOReq>& ready) {
            // A promise takes one value and throws on a second, so a repeated hand-over must not
            // reach set_value.
            std::call_once(holder->once, [&] { holder->handed.set_value(ready); });
        }));
    // Waits without a bound: if the thread never hands the job over, the test hangs here rather
    // than fails.
    EXPECT_EQ(handed.get(), job);
}

// The entry is a day away on a clock that stands still, so the thread has no due job to wake for
// and only the shutdown can end its wait.
TEST_F(TimerThread, ShutdownEndsAWaitingThreadAndRefusesLaterCalls) {
    scheduler.Add(std::make_shared<Logic::IOTimedReq>(
        std::make_shared<NamedJob>(L"IsAliveIOReq"), milliseconds(86400000), scheduler.Now(),
        FirstRun::AfterInterval, [](const std::shared_ptr<Logic::IOReq>&) {}));
    scheduler.Shutdown();
    // A second shutdown must return as well, with the thread already ended.
    scheduler.Shutdown();
    // Refused although a matching entry was added above and not removed by hand.
    EXPECT_FALSE(scheduler.Remove(std::make_shared<NamedJob>(L"IsAliveIOReq")));
    // Add gives no answer to check here; the call just has to return after the shutdown.
    scheduler.Add(std::make_shared<Logic::IOTimedReq>(std::make_shared<NamedJob>(L"late"),
                                                      milliseconds(1), scheduler.Now()));
}

}  // namespace
