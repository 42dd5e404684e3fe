#pragma once
// Shared pieces of the client tests: one QApplication for the process (made on first use, with
// the user's folders pointed at a private temporary home before any settings singleton exists),
// event-loop helpers, and a controller that records the operations called on it instead of
// queuing jobs.
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QObject>
#include <QTest>
#include <QThread>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "logic/account/jobs/controller.h"

// Leaks of the desktop libraries that Qt loads (D-Bus, fontconfig) are not the program's: each
// test program defines this once with CLIENT_TEST_LEAK_SUPPRESSIONS.
#define CLIENT_TEST_LEAK_SUPPRESSIONS                        \
    extern "C" const char* __lsan_default_suppressions() {   \
        return "leak:libdbus-1.so\nleak:libfontconfig.so\n"; \
    }

#include "tests/support/private_home.h"
#include "tests/support/waits.h"

namespace lumivale::test {

// The private home of this test process ($HOME, XDG folders and the runtime folder inside).
inline const std::filesystem::path& TestHome() {
    return lumivale_test::PrivateHome("lumivale-client");
}

inline QApplication& EnsureApplication() {
    TestHome();
    static QApplication* app = [] {
        static int argc = 1;
        static char name[] = "test_client";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);  // lives until the process ends
    }();
    return *app;
}

// How long PumpUntil waits at most by default: only a guard against a hang.
inline constexpr int kPumpLimitMs = kHangGuardMs;

// Runs the event loop until the condition holds (true) or the limit passed (false).
inline bool PumpUntil(const std::function<bool()>& done, int limitMs = kPumpLimitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
    return true;
}

// Replaces the box's text by typing, as a user does: focus, select all, the keys.
inline void TypeInto(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
}

// Counts the timer events of the object it filters (installEventFilter) and notes, before each,
// what `probe` reads (when one is given).
class TimerTicks : public QObject {
public:
    explicit TimerTicks(std::function<int()> probe = {}) : probe_(std::move(probe)) {}
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Timer) {
            ++count;
            if (probe_) {
                before.push_back(probe_());
            }
        }
        return false;
    }
    int count = 0;
    std::vector<int> before;

private:
    std::function<int()> probe_;
};

// A controller that notes each operation by name (and its argument, if any) and queues nothing.
// Window operations still raise their events through the provider, as the real one does.
class RecordingController : public Logic::Controller {
public:
    using Logic::Controller::Controller;

    std::vector<std::wstring> Calls() const {
        std::lock_guard<std::mutex> guard(lock_);
        return calls_;
    }
    int Count(const std::wstring& name) const {
        int n = 0;
        for (const auto& call : Calls()) {
            n += call == name || call.rfind(name + L"(", 0) == 0 ? 1 : 0;
        }
        return n;
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(lock_);
        calls_.clear();
    }

    void AccountLogin(const std::shared_ptr<Logic::UserContext>& context) override {
        // The context it replaces goes after the lock: its end unsubscribes from the dispatcher,
        // whose lock a dispatching thread may hold while it waits for this one.
        std::shared_ptr<Logic::UserContext> replaced = context;
        {
            std::lock_guard<std::mutex> guard(lock_);
            lastLogin_.swap(replaced);
        }
        replaced.reset();
        Note(L"AccountLogin");
    }
    // The context of the latest AccountLogin.
    std::shared_ptr<Logic::UserContext> LastLogin() const {
        std::lock_guard<std::mutex> guard(lock_);
        return lastLogin_;
    }
    void AccountRegister(const std::wstring& email, const std::wstring& password) override {
        Note(L"AccountRegister(" + email + L"," + password + L")");
    }
    void AccountIsExists(const std::wstring& email) override {
        Note(L"AccountIsExists(" + email + L")");
    }
    void AccountPasswordReset(const std::wstring& email) override {
        Note(L"AccountPasswordReset(" + email + L")");
    }
    void AccountLogout() override { Note(L"AccountLogout"); }
    void IsAlive() override { Note(L"IsAlive"); }
    void StartTimers() override { Note(L"StartTimers"); }
    void StopTimers() override { Note(L"StopTimers"); }
    void FriendAdd(const std::wstring& email) override { Note(L"FriendAdd(" + email + L")"); }
    void RecordGetUnshown(const std::wstring& uid) override {
        Note(L"RecordGetUnshown(" + uid + L")");
    }
    void RecordRefresh(const std::wstring& uid) override { Note(L"RecordRefresh(" + uid + L")"); }
    void RecordRefreshAside(const std::wstring& uid) override {
        Note(L"RecordRefreshAside(" + uid + L")");
    }
    void NavigateStart() override { Note(L"NavigateStart"); }
    void NavigatePause() override { Note(L"NavigatePause"); }
    void NavigatePrev() override { Note(L"NavigatePrev"); }
    void NavigateNext() override { Note(L"NavigateNext"); }
    void EventGetAll() override { Note(L"EventGetAll"); }
    void EventDelete(const std::wstring& eid) override { Note(L"EventDelete(" + eid + L")"); }
    void UpdateCheck(bool user) override {
        Note(user ? L"UpdateCheck(user)" : L"UpdateCheck(auto)");
    }
    void UpdateDownload(const std::wstring& p) override { Note(L"UpdateDownload(" + p + L")"); }
    bool UpdateInstallNow(const std::wstring& p) override {
        Note(L"UpdateInstallNow(" + p + L")");
        return true;
    }
    void OpenUpdateNotification(const std::wstring& p, int m) override {
        Note(L"OpenUpdateNotification(" + p + (m ? L",required)" : L")"));
        Logic::Controller::OpenUpdateNotification(p, m);
    }
    void OpenMessageNotification(const std::wstring& text) override {
        Note(L"OpenMessageNotification(" + text + L")");
        Logic::Controller::OpenMessageNotification(text);
    }
    void ApplicationExit() override {
        Note(L"ApplicationExit");
        Logic::Controller::ApplicationExit();
    }

protected:
    void Note(std::wstring call) {
        std::lock_guard<std::mutex> guard(lock_);
        calls_.push_back(std::move(call));
    }

private:
    mutable std::mutex lock_;
    std::vector<std::wstring> calls_;
    std::shared_ptr<Logic::UserContext> lastLogin_;
};

}  // namespace lumivale::test
