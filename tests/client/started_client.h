#pragma once
// The whole client as the program starts it, for the end-to-end tests: the main window shown at
// its default place over its own game loop, a watch of the sign-ins on its model, and the loop
// turned until a condition holds. Used on the test's thread only; the watch is written on the job
// thread under its lock.
#include <QElapsedTimer>
#include <QMetaObject>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "client/main_frame.h"
#include "client/model.h"
#include "client/user_idle.h"
#include "client/window_state.h"
#include "host/game_loop.h"
#include "logic/account/jobs/io_req_scheduler.h"
#include "logic/events/event_observer.h"
#include "logic/events/events.h"
#include "logic/slideshow/slideshow_context.h"

namespace lumivale::test {

// Runs the program's loop until `done` holds; false when the loop ended first or a hang was caught
// (90 s: ThreadSanitizer makes every step slow).
inline bool RunLoopUntil(Client::CGameLoop& loop, const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 90000) {
        if (!loop.RunOnce()) {
            return false;
        }
    }
    return done();
}

// The window at its default place, shown; the deferred start-up (renderer, sign-in) posted to it.
inline void ShowFrame(Client::MainFrame& frame) {
    frame.CreateWindowFromState(Client::WindowState{Client::DefaultPlacement(), false, false});
    frame.show();
    frame.activateWindow();
}
inline void PostDeferredInit(Client::MainFrame& frame) {
    QMetaObject::invokeMethod(
        &frame, [&frame] { frame.OnDeferredInit(); }, Qt::QueuedConnection);
}

// Whether a sign-in succeeded, and the accounts whose sign-ins started, in order.
class SignInWatch : public Logic::IEventObserver {
public:
    using IEventObserver::OnEvent;
    void OnEvent(const Logic::Event::AccountLogInSucceeded&) override { SignedIn = true; }
    void OnEvent(const Logic::Event::AccountLogInStarted& event) override {
        std::lock_guard<std::mutex> guard(lock_);
        started_.push_back(event.GetLogin());
    }
    std::vector<std::wstring> Started() const {
        std::lock_guard<std::mutex> guard(lock_);
        return started_;
    }
    std::atomic<bool> SignedIn{false};

private:
    mutable std::mutex lock_;
    std::vector<std::wstring> started_;
};

// The client as the program starts it, without a tray: the slideshow and the input watch
// installed, its loop, the main window shown at its default place, and a watch of the sign-in on
// its model; Start posts the deferred start-up (renderer, sign-in). Its end closes the window,
// runs the loop until it quits and stops the job threads.
class StartedClient {
    static bool Install() {
        Logic::InstallSlideshow();
        Client::InputActivity::Install();
        return true;
    }
    bool installed_ = Install();

public:
    StartedClient() {
        ShowFrame(frame);
        model.Subscribe(&watch);
    }
    ~StartedClient() {
        model.Unsubscribe(&watch);
        frame.close();
        RunUntil([this] { return loop.IsQuitting(); });
        Logic::ShutdownJobThreads();
    }
    StartedClient(const StartedClient&) = delete;
    StartedClient& operator=(const StartedClient&) = delete;

    void Start() { PostDeferredInit(frame); }
    bool RunUntil(const std::function<bool()>& done) { return RunLoopUntil(loop, done); }

    Client::CGameLoop loop;
    Client::MainFrame frame{loop, false};
    SignInWatch watch;
    Client::Model& model = *frame.GetModel();
};

}  // namespace lumivale::test
