// The screensaver window's exit against a job that is still running: the job thread drops the
// last reference to an observer of the dispatcher while the main thread is inside the
// ApplicationExit dispatch (holding the dispatcher's lock). The window must leave that dispatch
// before it joins the job threads, or neither thread ever goes on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <latch>
#include <memory>
#include <thread>

#include "logic/account/jobs/io_req.h"
#include "logic/account/jobs/io_req_manager.h"
#include "logic/events/event_observer.h"
#include "logic/events/events.h"
#include "saver/model.h"
#include "saver/saver_mode.h"
#include "saver/saver_window.h"
#include "tests/client/client_fixture.h"
#include "tests/support/function_job.h"

namespace {

// Leaves the dispatcher in its destructor, as an account context does.
class Leaver : public Logic::IEventObserver {
public:
    Leaver(std::shared_ptr<Saver::Model> model, std::atomic<bool>& gone)
        : model_(std::move(model)), gone_(gone) {
        model_->Subscribe(this);
    }
    ~Leaver() override {
        model_->Unsubscribe(this);
        gone_ = true;
    }

private:
    std::shared_ptr<Saver::Model> model_;
    std::atomic<bool>& gone_;
};

// Tells the job that the exit's dispatch has begun.
class ExitSeen : public Logic::IEventObserver {
public:
    using IEventObserver::OnEvent;
    void OnEvent(const Logic::Event::ApplicationExit& /*event*/) override { Seen.count_down(); }
    std::latch Seen{1};
};

using lumivale::test::FunctionJob;

// Ends the process with a message when the test is stuck: a deadlock never ends by itself.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([finished = done_.get_future(), limit] {
              if (finished.wait_for(limit) != std::future_status::ready) {
                  std::fputs("Deadlock: the exit never ended.\n", stderr);
                  std::_Exit(1);
              }
          }) {}
    ~Watchdog() {
        done_.set_value();
        thread_.join();
    }

private:
    std::promise<void> done_;
    std::thread thread_;
};

TEST(SaverExitOrderTest, TheJobThreadsStopOnlyAfterTheExitDispatch) {
    lumivale::test::EnsureApplication();
    Saver::SetSaverMode(Saver::Mode::Preview);
    const Watchdog watchdog(std::chrono::seconds(120));
    Client::CGameLoop loop;
    Saver::LVSaverWindow window(loop, false);
    const auto model = window.GetModel();
    // The exit's dispatch reaches the observer before the window.
    ExitSeen seen;
    model->Unsubscribe(&window);
    model->Subscribe(&seen);
    model->Subscribe(&window);

    std::atomic<bool> gone{false};
    auto leaver = std::make_shared<Leaver>(model, gone);
    std::latch running{1};
    Logic::IOReqManager::instance()->Add(
        std::make_shared<FunctionJob>([held = std::move(leaver), &seen, &running]() mutable {
            running.count_down();
            seen.Seen.wait();
            held.reset();  // the last reference: leaves the dispatcher
        }));
    running.wait();

    window.OnClose();
    ASSERT_TRUE(lumivale::test::PumpUntil([&] { return loop.IsQuitting(); }));
    EXPECT_TRUE(gone);
    model->Unsubscribe(&seen);
}

}  // namespace
