/*
 * Checks how the event dispatcher delivers events: order of delivery, subscription changes and
 * closing in the middle of a dispatch, throwing observers, the background flag and exclusion
 * between threads. Single-threaded tests subscribe probes that write to one shared journal, and
 * their hooks let a test call the dispatcher again from inside a handler. The expected journal
 * then shows both who was called and in what order, while the captured log shows which events were
 * dumped. The threaded tests use observers with tagged entries or atomic counters instead. The log
 * capture is shared by the tests, so the fixture empties it before each one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/log/logger.h"
#include "logic/events/event_dispatcher.h"
#include "logic/events/events.h"
#include "tests/support/log_capture.h"

namespace {

using namespace Logic::Event;
using lumivale_test::LogCapture;

// Writes "<name>:<event>" to a shared journal, then runs the hook set for that event.
class Probe : public Logic::IEventObserver {
public:
    using IEventObserver::OnEvent;

    // The journal is held by reference, so it must outlive the probe.
    Probe(std::wstring name, std::vector<std::wstring>& journal)
        : name_(std::move(name)), journal_(journal) {}

    void OnEvent(const ApplicationExit& /*event*/) override { Note(L"Exit", on_exit); }
    void OnEvent(const ApplicationClose& /*event*/) override { Note(L"Close", on_close); }
    void OnEvent(const UpdateCheckSucceeded& event) override {
        Note(event.GetIsBackground() ? L"Check(background)" : L"Check", nullptr);
        // The tests fire temporaries, which are gone once the fire returns, so a clone is kept for
        // checks made afterwards. Each later update check replaces it.
        posted = event.Clone();
    }

    std::function<void()> on_exit;
    std::function<void()> on_close;
    // Null until the first update check arrives.
    std::unique_ptr<EventBase> posted;

private:
    // The entry is written before the hook runs, so whatever the hook fires or throws comes after
    // it in the journal. An empty hook is skipped, which is also how the nullptr passed for update
    // checks works.
    void Note(const wchar_t* what, const std::function<void()>& hook) {
        journal_.push_back(name_ + L":" + what);
        if (hook) {
            hook();
        }
    }

    std::wstring name_;
    std::vector<std::wstring>& journal_;
};

class Dispatcher : public ::testing::Test {
protected:
    void SetUp() override { LogCapture::Instance().Take(); }

    // Declared before the probes because each of them binds a reference to it when constructed.
    std::vector<std::wstring> journal;
    Logic::EventDispatcher dispatcher;
    Probe a{L"A", journal};
    Probe b{L"B", journal};
    Probe c{L"C", journal};
    Probe d{L"D", journal};
};

using Lines = std::vector<std::wstring>;

TEST_F(Dispatcher, SubscriptionRefusesNullAndDuplicates) {
    EXPECT_TRUE(dispatcher.Subscribe(&a));
    EXPECT_FALSE(dispatcher.Subscribe(&a));
    EXPECT_FALSE(dispatcher.Subscribe(nullptr));
    EXPECT_FALSE(dispatcher.Unsubscribe(nullptr));
    EXPECT_FALSE(dispatcher.Unsubscribe(&b));
    dispatcher.Fire(ApplicationExit());
    // A single entry shows that the refused second subscription did not lead to a second delivery.
    EXPECT_EQ(journal, Lines{L"A:Exit"});
    EXPECT_EQ(LogCapture::Instance().Messages(), Lines{L"DUMP EVENT: ApplicationExit(2)"});
}

TEST_F(Dispatcher, ObserversAreCalledInSubscriptionOrderAfterTheDump) {
    dispatcher.Subscribe(&b);
    dispatcher.Subscribe(&a);
    dispatcher.Subscribe(&c);
    EXPECT_TRUE(dispatcher.Unsubscribe(&a));
    // Subscribing again puts A at the end rather than back in its old place: B, A, C becomes B, C,
    // A.
    dispatcher.Subscribe(&a);
    // A runs last and reads the log from inside its handler. Had the dump not been written by
    // then, at(0) would throw and the last journal entry would be missing.
    a.on_exit = [&] { journal.push_back(LogCapture::Instance().Messages().at(0)); };
    dispatcher.Fire(ApplicationExit());
    EXPECT_EQ(journal, (Lines{L"B:Exit", L"C:Exit", L"A:Exit", L"DUMP EVENT: ApplicationExit(2)"}));
}

// While the log would not write a dump line, the event goes to every observer without its dump;
// once it would, the dump is back.
TEST_F(Dispatcher, AnEventTheLogWouldNotDumpStillReachesEveryObserver) {
    dispatcher.Subscribe(&a);
    dispatcher.Subscribe(&b);
    auto& logger = *core::log::logger::instance();
    // At 3 the dump line is held back, at 5 it is written. The logger is a shared instance, so the
    // threshold has to be raised again before the test ends.
    logger.threshold = 3;
    dispatcher.Fire(ApplicationExit());
    logger.threshold = 5;
    EXPECT_EQ(journal, (Lines{L"A:Exit", L"B:Exit"}));
    EXPECT_TRUE(LogCapture::Instance().Messages().empty());
    dispatcher.Fire(ApplicationClose());
    // Only the close event appears: the exit dump held back earlier is dropped, not written later.
    EXPECT_EQ(LogCapture::Instance().Messages(), Lines{L"DUMP EVENT: ApplicationClose(3)"});
}

TEST_F(Dispatcher, ASubscriptionDuringADispatchAppliesFromTheNextEventAnUnsubscriptionAtOnce) {
    dispatcher.Subscribe(&a);
    dispatcher.Subscribe(&b);
    dispatcher.Subscribe(&c);
    // Both changes are made while A handles the exit event. D misses that event and C, though
    // subscribed when it was fired, is skipped, so the journal holds just A and B.
    a.on_exit = [&] {
        EXPECT_TRUE(dispatcher.Subscribe(&d));
        EXPECT_TRUE(dispatcher.Unsubscribe(&c));
    };
    dispatcher.Fire(ApplicationExit());
    EXPECT_EQ(journal, (Lines{L"A:Exit", L"B:Exit"}));
    journal.clear();
    dispatcher.Fire(ApplicationClose());
    EXPECT_EQ(journal, (Lines{L"A:Close", L"B:Close", L"D:Close"}));
}

TEST_F(Dispatcher, NestedFireCompletesBeforeTheOuterDispatchGoesOn) {
    dispatcher.Subscribe(&a);
    dispatcher.Subscribe(&b);
    // The handler fires on the thread that is already dispatching, so the dispatcher must not
    // block its own thread. B gets the inner close event before the outer exit event.
    a.on_exit = [&] { dispatcher.Fire(ApplicationClose()); };
    dispatcher.Fire(ApplicationExit());
    EXPECT_EQ(journal, (Lines{L"A:Exit", L"A:Close", L"B:Close", L"B:Exit"}));
    EXPECT_EQ(LogCapture::Instance().Messages(),
              (Lines{L"DUMP EVENT: ApplicationExit(2)", L"DUMP EVENT: ApplicationClose(3)"}));
}

TEST_F(Dispatcher, CloseFromAHandlerFinishesTheCurrentEventOnly) {
    dispatcher.Subscribe(&a);
    dispatcher.Subscribe(&b);
    a.on_exit = [&] { dispatcher.Close(); };
    // B still receives the exit event after A has closed the dispatcher, but the close event it
    // fires from there is refused, as are the two fired afterwards. None of the three is dumped
    // either.
    b.on_exit = [&] { dispatcher.Fire(ApplicationClose()); };
    dispatcher.Fire(ApplicationExit());
    dispatcher.Fire(ApplicationClose());
    dispatcher.FireWithFlag(UpdateCheckSucceeded(L"Lumivale.exe", true, false), true);
    EXPECT_EQ(journal, (Lines{L"A:Exit", L"B:Exit"}));
    EXPECT_EQ(LogCapture::Instance().Messages(), Lines{L"DUMP EVENT: ApplicationExit(2)"});
    EXPECT_TRUE(dispatcher.IsClosed());
}

TEST_F(Dispatcher, AnObserverDestroyedDuringADispatchIsNotCalled) {
    auto doomed = std::make_unique<Probe>(L"X", journal);
    dispatcher.Subscribe(&a);
    dispatcher.Subscribe(doomed.get());
    dispatcher.Subscribe(&b);
    // Unsubscribing comes first because the dispatcher was given a raw pointer, and after the
    // reset get() would return null.
    const auto destroy = [&] {
        dispatcher.Unsubscribe(doomed.get());
        doomed.reset();
    };
    a.on_exit = destroy;
    dispatcher.Fire(ApplicationExit());
    EXPECT_EQ(journal, (Lines{L"A:Exit", L"B:Exit"}));

    // Also when the dispatcher was closed earlier in the same dispatch.
    journal.clear();
    // The new probe is subscribed after A and B, so it would be the last one called.
    doomed = std::make_unique<Probe>(L"X", journal);
    dispatcher.Subscribe(doomed.get());
    a.on_exit = nullptr;
    a.on_close = [&] {
        // Unsubscribing now happens on a dispatcher that is already closed, yet the running
        // dispatch must still drop X, which is freed right after.
        dispatcher.Close();
        destroy();
    };
    dispatcher.Fire(ApplicationClose());
    EXPECT_EQ(journal, (Lines{L"A:Close", L"B:Close"}));
}

TEST_F(Dispatcher, AClosedDispatcherRefusesEverything) {
    dispatcher.Subscribe(&a);
    dispatcher.Close();
    // Closing twice is allowed and changes nothing.
    dispatcher.Close();
    EXPECT_TRUE(dispatcher.IsClosed());
    EXPECT_FALSE(dispatcher.Subscribe(&b));
    // A was subscribed before the close, so the refusal comes from the closed state and not from
    // an unknown observer.
    EXPECT_FALSE(dispatcher.Unsubscribe(&a));
    dispatcher.Fire(ApplicationExit());
    dispatcher.FireWithFlag(UpdateCheckSucceeded(L"Lumivale.exe", true, false), false);
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(LogCapture::Instance().Take().empty());
}

TEST_F(Dispatcher, FlaggedFireSetsTheBackgroundFlagAndCopiesKeepIt) {
    dispatcher.Subscribe(&a);
    // The event is built without the flag. The fire sets it before delivery, and the clone taken
    // in the handler carries it.
    dispatcher.FireWithFlag(UpdateCheckSucceeded(L"Lumivale.exe", false, false), true);
    ASSERT_TRUE(a.posted);
    EXPECT_TRUE(a.posted->GetIsBackground());
    dispatcher.FireWithFlag(UpdateCheckSucceeded(L"Lumivale.exe", false, false), false);
    EXPECT_FALSE(a.posted->GetIsBackground());
    dispatcher.Fire(UpdateCheckSucceeded(L"Lumivale.exe", false, false));
    EXPECT_EQ(journal, (Lines{L"A:Check(background)", L"A:Check", L"A:Check"}));
}

// Only the notification fetches and the update check may raise background events; every other
// event keeps its flag false because the flagged fire does not take it.
template <class E>
concept FlaggedFireTakes = requires(Logic::EventDispatcher& dispatcher, E event) {
    // Inside a requires expression this call is never run; the concept only asks whether it
    // compiles for E.
    dispatcher.FireWithFlag(std::move(event), true);
};
static_assert(FlaggedFireTakes<EventGetNewSucceeded> && FlaggedFireTakes<EventGetNewFailed>);
static_assert(FlaggedFireTakes<EventGetAllSucceeded> && FlaggedFireTakes<EventGetAllFailed>);
static_assert(FlaggedFireTakes<UpdateCheckSucceeded> && FlaggedFireTakes<UpdateCheckFailed>);
// These fail the build if the flagged fire starts to accept more types. A failed download is
// refused although a failed update check is accepted.
static_assert(!FlaggedFireTakes<EventDeleteFailed> && !FlaggedFireTakes<UpdateDownloadFailed>);
static_assert(!FlaggedFireTakes<RecordRefreshFailed> && !FlaggedFireTakes<ApplicationExit>);

TEST_F(Dispatcher, FlaggedFireOfANotificationFetchReachesTheObserversWithTheFlag) {
    class Fetches : public Logic::IEventObserver {
    public:
        using IEventObserver::OnEvent;
        void OnEvent(const EventGetNewFailed& event) override {
            flags.push_back(event.GetIsBackground());
        }
        void OnEvent(const EventGetAllFailed& event) override {
            flags.push_back(event.GetIsBackground());
        }
        std::vector<bool> flags;
    } observer;
    dispatcher.Subscribe(&observer);
    dispatcher.FireWithFlag(EventGetNewFailed(), true);
    dispatcher.FireWithFlag(EventGetAllFailed(), false);
    EXPECT_EQ(observer.flags, (std::vector<bool>{true, false}));
    EXPECT_EQ(LogCapture::Instance().Messages(),
              (Lines{L"DUMP EVENT: EventGetNewFailed(93)", L"DUMP EVENT: EventGetAllFailed(95)"}));
}

TEST_F(Dispatcher, AThrowingObserverIsLoggedAndTheOthersStillReceiveTheEvent) {
    dispatcher.Subscribe(&a);
    dispatcher.Subscribe(&b);
    dispatcher.Subscribe(&c);
    // A throws a standard exception and B a plain int, so both kinds of failure are covered.
    a.on_exit = [] { throw std::runtime_error("disk full"); };
    b.on_exit = [] { throw 42; };
    EXPECT_NO_THROW(dispatcher.Fire(ApplicationExit()));
    EXPECT_EQ(journal, (Lines{L"A:Exit", L"B:Exit", L"C:Exit"}));
    const auto entries = LogCapture::Instance().Take();
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_EQ(entries[0].message, L"DUMP EVENT: ApplicationExit(2)");
    EXPECT_EQ(entries[1].severity, L"error");
    EXPECT_EQ(entries[1].message,
              L"EventDispatcher::Fire - an observer of ApplicationExit(2) failed: 'disk full'");
    EXPECT_EQ(entries[2].severity, L"error");
    // An int carries no what() text, so only the event's name and id are looked for.
    EXPECT_NE(entries[2].message.find(L"ApplicationExit(2)"), std::wstring::npos);

    // The lock was released: another thread can subscribe, and the next event goes out normally.
    std::thread other([&] { EXPECT_TRUE(dispatcher.Subscribe(&d)); });
    // Were the lock still held, the test would hang here instead of failing an expectation.
    other.join();
    journal.clear();
    dispatcher.Fire(ApplicationClose());
    EXPECT_EQ(journal, (Lines{L"A:Close", L"B:Close", L"C:Close", L"D:Close"}));
}

// Appends to a list that has no lock of its own: only the dispatcher's lock keeps it sound.
class Recorder : public Logic::IEventObserver {
public:
    using IEventObserver::OnEvent;
    Recorder(int tag, std::vector<int>& calls) : tag_(tag), calls_(calls) {}
    // Each delivery adds two entries with a yield between them, which gives another thread a
    // chance to cut in if dispatches could overlap.
    void OnEvent(const WindowOpened& event) override {
        calls_.push_back(tag_);
        std::this_thread::yield();
        calls_.push_back(event.GetWindowId());
    }

private:
    int tag_;
    std::vector<int>& calls_;
};

TEST_F(Dispatcher, DispatchesFromSeveralThreadsNeverOverlap) {
    std::vector<int> calls;
    Recorder first(-1, calls);
    Recorder second(-2, calls);
    dispatcher.Subscribe(&first);
    dispatcher.Subscribe(&second);
    constexpr int kThreads = 4;
    constexpr int kEach = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // The ids are unique because i stays below 1000: thread 2 at i = 5 fires id 2005.
                dispatcher.Fire(WindowOpened(t * 1000 + i));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // 4 threads, 100 events each, 2 observers and 2 entries per delivery make 1600. The assertion
    // also keeps the indexing below in range.
    ASSERT_EQ(calls.size(), 4U * kThreads * kEach);
    for (std::size_t i = 0; i < calls.size(); i += 4) {
        // One whole dispatch: the first observer, then the second, for the same event.
        EXPECT_EQ(calls[i], -1);
        EXPECT_EQ(calls[i + 2], -2);
        EXPECT_EQ(calls[i + 1], calls[i + 3]);
    }
    EXPECT_EQ(LogCapture::Instance().Take().size(), static_cast<std::size_t>(kThreads * kEach));
}

// Counts deliveries that arrive after its unsubscription has returned on another thread.
class Watched : public Logic::IEventObserver {
public:
    using IEventObserver::OnEvent;
    void OnEvent(const WindowClosed& /*event*/) override {
        if (gone.load()) {
            late.fetch_add(1);
        }
        received.fetch_add(1);
    }
    // Starts true, so a delivery before any subscription would count as late too. Tests clear it
    // before subscribing and set it only after the unsubscription or close has returned.
    std::atomic<bool> gone{true};
    std::atomic<int> late{0};
    std::atomic<int> received{0};
};

TEST_F(Dispatcher, SubscriptionAndCloseFromOtherThreadsWaitForTheRunningDispatch) {
    Watched steady;
    Watched flipping;
    steady.gone = false;
    dispatcher.Subscribe(&steady);
    std::atomic<bool> stop{false};
    std::vector<std::thread> firers;
    for (int t = 0; t < 2; ++t) {
        firers.emplace_back([&] {
            while (!stop.load()) {
                dispatcher.Fire(WindowClosed(0));
            }
        });
    }
    std::thread flipper([&] {
        while (steady.received.load() == 0) {  // the firers are running before the flips start
            std::this_thread::yield();
        }
        for (int i = 0; i < 100; ++i) {
            flipping.gone = false;
            dispatcher.Subscribe(&flipping);
            std::this_thread::yield();
            // If this returned while a delivery was still under way, that delivery could see the
            // flag set on the next line and be counted as late.
            dispatcher.Unsubscribe(&flipping);
            flipping.gone = true;
        }
    });
    // Joined before the close, because a closed dispatcher refuses subscription changes.
    flipper.join();
    dispatcher.Close();
    steady.gone = true;
    // Set last, so the firers keep firing at the closed dispatcher while the steady observer
    // already counts deliveries as late.
    stop = true;
    for (auto& thread : firers) {
        thread.join();
    }
    EXPECT_EQ(flipping.late.load(), 0);
    EXPECT_EQ(steady.late.load(), 0);
    EXPECT_GT(steady.received.load(), 0);
    LogCapture::Instance().Take();
}

TEST_F(Dispatcher, CloseOnAnotherThreadWaitsUntilTheDispatchHasEnded) {
    std::atomic<bool> entered{false};
    std::atomic<bool> close_requested{false};
    std::atomic<bool> finished{false};
    a.on_exit = [&] {
        entered = true;
        while (!close_requested.load()) {
            std::this_thread::yield();
        }
        // Keeps the dispatch open for a while after the request, so that the close meets a
        // dispatch still running.
        for (int i = 0; i < 1000; ++i) {
            std::this_thread::yield();
        }
        finished = true;
    };
    dispatcher.Subscribe(&a);
    std::thread firer([&] { dispatcher.Fire(ApplicationExit()); });
    // Without this wait the close could come before the fire; the handler would then not run and
    // the finished flag would stay false.
    while (!entered.load()) {
        std::this_thread::yield();
    }
    // Must precede the close: the handler waits for this flag while the close waits for the
    // handler, so the reverse order would deadlock.
    close_requested = true;
    dispatcher.Close();
    EXPECT_TRUE(finished.load());
    firer.join();
    LogCapture::Instance().Take();
}

}  // namespace
