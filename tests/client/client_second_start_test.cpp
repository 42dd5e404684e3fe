// A start beside a client that does not answer its "show" at once: through the start-up program
// and through the client program, a holder that ends meanwhile (its lock and socket closed, as a
// killed client's are) gives way to a new client; one that is still starting (its socket not yet
// there, or not yet served) and answers only after a few seconds is waited for, and the start
// ends with -1 without a word; a stopped client is said to be not responding at once, on standard
// error and in a window that stays until it is closed, and the start ends with
// NotRespondingStatus; a holder that runs but stays silent is waited for, then said to be not
// responding. The wait itself: a holder at work is waited for past the bound, a stopped one is
// told at once however long the wait, and no other line than "shown" is taken for the answer.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "client_fixture.h"
#include "host/instance/instance_guard.h"
#include "host/instance/instance_message.h"
#include "host/instance/running_instance.h"
#include "program_run.h"
#include "tests/support/child_process.h"
#include "tests/support/waits.h"

namespace {

using Client::InstanceGuard;
using lumivale::test::ProgramRun;

// This process as a running client that never answers: it holds the client's lock and, when
// asked, a socket bound at the client's path that accepts (the kernel queues connections) but is
// never served. End closes both, as the end of a killed client does; the socket file stays.
class SilentHolder {
public:
    explicit SilentHolder(bool listens)
        : lock_(InstanceGuard::Acquire(Client::ClientInstanceName)) {
        EXPECT_TRUE(lock_.IsHeld());
        ::unlink(path_.c_str());
        if (listens) {
            Listen();
        }
    }
    SilentHolder(const SilentHolder&) = delete;
    SilentHolder& operator=(const SilentHolder&) = delete;
    ~SilentHolder() { End(); }

    // Binds the client's socket and accepts connections on it (the kernel queues them).
    void Listen() {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        EXPECT_LT(path_.size(), sizeof(address.sun_path));
        std::memcpy(address.sun_path, path_.data(), path_.size());
        ::unlink(path_.c_str());
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0)
            << std::strerror(errno);
        EXPECT_EQ(::listen(listener_, 8), 0) << std::strerror(errno);
    }

    // Takes the next connection and reads its line: true once a "show" has come within the
    // time. The connection stays open until the holder ends.
    bool TakeShow(int waitMs = lumivale::test::kProgramGuardMs) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, waitMs) != 1) {
            return false;
        }
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            return false;
        }
        connections_.push_back(connection);
        std::string line;
        char byte = 0;
        pollfd readable{connection, POLLIN, 0};
        while (line.size() < 16 && ::poll(&readable, 1, lumivale::test::kProgramGuardMs) == 1 &&
               ::recv(connection, &byte, 1, 0) == 1 && byte != '\n') {
            line += byte;
        }
        return line == Client::ShowMessage;
    }

    // Answers the "show" taken last with the line, as a client does with "shown" once its window
    // is shown.
    bool Answer(const std::string& line = Client::ShownAnswer) {
        const std::string answer = line + "\n";
        return !connections_.empty() && ::send(connections_.back(), answer.data(), answer.size(),
                                               MSG_NOSIGNAL) == static_cast<ssize_t>(answer.size());
    }

    void End() {
        for (const int connection : connections_) {
            ::close(connection);
        }
        connections_.clear();
        if (listener_ >= 0) {
            ::close(listener_);
            listener_ = -1;
        }
        lock_.Release();
    }

private:
    InstanceGuard lock_;
    const std::string path_ = InstanceGuard::SocketPath(Client::ClientInstanceName);
    int listener_ = -1;
    std::vector<int> connections_;
};

const char* const Programs[] = {LUMIVALE_CLIENT_BIN, LUMIVALE_CLIENT_PROGRAM_BIN};

// The holder takes the start's "show" and ends without answering: the start waits for the lock
// and then becomes the client, which holds the lock and shows its window.
TEST(SecondStartTest, AStartWhileTheHolderEndsStartsTheClient) {
    lumivale::test::EnsureApplication();
    for (const char* program : Programs) {
        SCOPED_TRACE(program);
        SilentHolder holder(true);
        ProgramRun run(QString::fromUtf8(program), {});
        ASSERT_TRUE(holder.TakeShow()) << run.Log().toStdString();
        holder.End();
        ASSERT_TRUE(run.WaitForLine(QStringLiteral("RenderCenter, AssignWindow [END]")))
            << run.Log().toStdString();
        EXPECT_TRUE(InstanceGuard::Acquire(Client::ClientInstanceName).IsBusy());
        EXPECT_FALSE(run.Log().contains(QString::fromUtf8(Client::NotRespondingText)));
        run.Signal(SIGTERM);
        EXPECT_EQ(run.Finish(), 0) << run.Log().toStdString();
    }
}

// A holder still starting that answers only after 3 s, beyond what a start waited before: its
// socket already accepting, or not there yet. The start waits, says nothing of a client not
// responding, and ends with -1 once the holder answered its "show".
TEST(SecondStartTest, AStartBesideAHolderThatAnswersLateWaitsForIt) {
    lumivale::test::EnsureApplication();
    const QString waiting = QStringLiteral("does not answer yet; waiting for it.");
    for (const char* program : Programs) {
        for (const bool listens : {true, false}) {
            SCOPED_TRACE(std::string(program) + (listens ? ", socket accepts" : ", no socket yet"));
            SilentHolder holder(listens);
            ProgramRun run(QString::fromUtf8(program), {});
            ASSERT_TRUE(run.WaitForLine(waiting)) << run.Log().toStdString();
            // The holder's own slowness, which the start must sit out.
            std::this_thread::sleep_for(std::chrono::seconds(3));
            ASSERT_FALSE(run.Log().contains(QString::fromUtf8(Client::NotRespondingText)))
                << run.Log().toStdString();
            if (!listens) {
                holder.Listen();
            }
            ASSERT_TRUE(holder.TakeShow()) << run.Log().toStdString();
            ASSERT_TRUE(holder.Answer());
            EXPECT_EQ(run.Finish(), -1) << run.Log().toStdString();
            EXPECT_FALSE(run.Log().contains(QString::fromUtf8(Client::NotRespondingText)))
                << run.Log().toStdString();
        }
    }
}

// A real client stopped (kill -STOP): it cannot answer, so a start beside it says so at once, on
// standard error and in a window, which stays until it is closed (here by a stop signal), and
// ends with NotRespondingStatus; the stopped client's lock is left alone, and once it goes on it
// ends as usual.
TEST(SecondStartTest, AStartBesideAStoppedClientSaysSoInAWindow) {
    lumivale::test::EnsureApplication();
    ProgramRun client(QStringLiteral(LUMIVALE_CLIENT_PROGRAM_BIN), {});
    ASSERT_TRUE(client.WaitForLine(QStringLiteral("RenderCenter, AssignWindow [END]")))
        << client.Log().toStdString();
    client.Signal(SIGSTOP);
    const QString said =
        QStringLiteral("Lumivale: ") + QString::fromUtf8(Client::NotRespondingText);
    const QString stopped =
        QStringLiteral("The running client (process %1) is stopped.").arg(client.ProcessId());
    for (const char* program : Programs) {
        SCOPED_TRACE(program);
        ProgramRun run(QString::fromUtf8(program), {});
        ASSERT_TRUE(run.WaitForLine(QStringLiteral("The not-responding message is shown.")))
            << run.Log().toStdString();
        EXPECT_TRUE(run.Log().contains(stopped)) << run.Log().toStdString();
        EXPECT_TRUE(run.Log().contains(said)) << run.Log().toStdString();
        EXPECT_TRUE(run.IsRunning()) << "the window stays until it is closed";
        EXPECT_TRUE(InstanceGuard::Acquire(Client::ClientInstanceName).IsBusy());
        run.Signal(SIGTERM);
        EXPECT_EQ(run.Finish(), Client::NotRespondingStatus) << run.Log().toStdString();
    }
    client.Signal(SIGCONT);
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Finish(), 0) << client.Log().toStdString();
}

// A holder that runs but never answers, its socket accepting or absent, is waited for at least
// the bound (this process, at work, is given it again until the cap), then said to be not
// responding; one that ends meanwhile gives its lock to the start.
TEST(SecondStartTest, ARunningHolderIsWaitedForUpToTheBound) {
    lumivale::test::TestHome();
    const auto bound = std::chrono::milliseconds(600);
    for (const bool listens : {true, false}) {
        SCOPED_TRACE(listens ? "socket accepts" : "no socket");
        SilentHolder holder(listens);
        const auto start = std::chrono::steady_clock::now();
        Client::RunningInstance found = Client::RunningInstance::Shown;
        const InstanceGuard guard =
            Client::ShowRunningInstance(Client::ClientInstanceName, found, bound);
        EXPECT_GE(std::chrono::steady_clock::now() - start, bound);
        EXPECT_EQ(found, Client::RunningInstance::NotResponding);
        EXPECT_TRUE(guard.IsBusy());
        EXPECT_FALSE(guard.IsHeld());
    }
    SilentHolder holder(true);
    std::thread ending([&holder] {
        holder.TakeShow();
        holder.End();
    });
    Client::RunningInstance found = Client::RunningInstance::Shown;
    const InstanceGuard guard =
        Client::ShowRunningInstance(Client::ClientInstanceName, found, std::chrono::minutes(2));
    ending.join();
    EXPECT_EQ(found, Client::RunningInstance::Ended);
    EXPECT_TRUE(guard.IsHeld());
}

// A holder at work all along (as a client starting on a busy machine uses the processor the whole
// time) that answers only after twice the bound: the start sees its processor time grow, gives it
// the bound again up to the cap, and the holder is shown.
TEST(SecondStartTest, AHolderAtWorkIsWaitedForPastTheBound) {
    lumivale::test::TestHome();
    const auto bound = std::chrono::seconds(2);
    SilentHolder holder(true);
    std::atomic<bool> done{false};
    // The holder's work: 20 ms of processor time in every 100 ms.
    std::thread working([&done] {
        while (!done) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
            while (std::chrono::steady_clock::now() < until) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(80));
        }
    });
    const auto start = std::chrono::steady_clock::now();
    std::thread answering([&] {
        if (holder.TakeShow()) {
            std::this_thread::sleep_until(start + 2 * bound);
            holder.Answer();
        }
    });
    Client::RunningInstance found = Client::RunningInstance::NotResponding;
    const InstanceGuard guard =
        Client::ShowRunningInstance(Client::ClientInstanceName, found, bound);
    done = true;
    answering.join();
    working.join();
    EXPECT_EQ(found, Client::RunningInstance::Shown);
    EXPECT_FALSE(guard.IsHeld());
}

// Tells a process of this test program, started again as SecondStartChild below, to take the
// client's lock and keep it.
constexpr char HolderVariable[] = "LUMIVALE_TEST_HOLDS_CLIENT_LOCK";

// A holder stopped (a stop signal, a debugger) cannot answer: the start says so at once, however
// long it would wait for one that runs. The wait is ten minutes here; the answer must come before
// the hang guard, else the holder is killed, which gives the start the lock, and the case fails.
TEST(SecondStartTest, AStoppedHolderIsToldAtOnceWhateverTheWait) {
    const std::filesystem::path folder = lumivale::test::TestHome() / "stopped-holder";
    std::filesystem::create_directories(folder);
    lumivale::test::ChildProcess holder(
        "/proc/self/exe",
        {"--gtest_filter=SecondStartChild.DISABLED_HoldsTheClientLock",
         "--gtest_also_run_disabled_tests"},
        folder, {{HolderVariable, "1"}});
    const auto said = [&holder] { return lumivale::test::ReadAll(holder.OutPath()); };
    ASSERT_TRUE(lumivale::test::WaitUntil(
        [&] { return said().find("held\n") != std::string::npos || !holder.Running(); }));
    ASSERT_NE(said().find("held\n"), std::string::npos) << said();
    ASSERT_EQ(::kill(holder.Pid(), SIGSTOP), 0);
    std::atomic<bool> answered{false};
    Client::RunningInstance found = Client::RunningInstance::Shown;
    InstanceGuard guard;
    std::thread asking([&] {
        guard = Client::ShowRunningInstance(Client::ClientInstanceName, found,
                                            std::chrono::minutes(10));
        answered = true;
    });
    const bool told = lumivale::test::WaitUntil([&answered] { return answered.load(); });
    if (!told) {
        holder.Kill();
    }
    asking.join();
    ASSERT_TRUE(told) << "the start waited for a stopped holder";
    EXPECT_EQ(found, Client::RunningInstance::NotResponding);
    EXPECT_TRUE(guard.IsBusy());
    ::kill(holder.Pid(), SIGCONT);
    holder.Kill();
}

// A holder that answers "show" with another line than "shown" has not shown its window: the start
// asks again, and only the "shown" that answers its next "show" ends it. Short, empty, other-case
// and longer lines alike; the connection of the stray line stays open.
TEST(SecondStartTest, AnotherLineThanShownIsNoAnswer) {
    lumivale::test::TestHome();
    for (const char* stray : {"no", "", "Shown", "shown, but not this one", "hidden"}) {
        SCOPED_TRACE(std::string("\"") + stray + "\"");
        SilentHolder holder(true);
        std::atomic<bool> done{false};
        int asked = 0;
        std::thread answering([&] {
            while (asked < 2 && !done) {
                if (holder.TakeShow(50)) {
                    ++asked;
                    holder.Answer(asked == 1 ? stray : Client::ShownAnswer);
                }
            }
        });
        Client::RunningInstance found = Client::RunningInstance::NotResponding;
        const InstanceGuard guard = Client::ShowRunningInstance(Client::ClientInstanceName, found,
                                                                std::chrono::minutes(10));
        done = true;
        answering.join();
        EXPECT_EQ(found, Client::RunningInstance::Shown);
        EXPECT_EQ(asked, 2) << "a stray line was taken for the answer";
    }
}

// Not a case of its own: the holder of AStoppedHolderIsToldAtOnceWhateverTheWait, in a process of
// its own. It takes the client's lock, says whether it holds it and waits until it is killed.
TEST(SecondStartChild, DISABLED_HoldsTheClientLock) {
    if (std::getenv(HolderVariable) == nullptr) {
        GTEST_SKIP() << "only as the holder of another case";
    }
    const InstanceGuard lock = InstanceGuard::Acquire(Client::ClientInstanceName);
    std::fputs(lock.IsHeld() ? "held\n" : "not held\n", stdout);
    std::fflush(stdout);
    for (;;) {
        ::pause();
    }
}

}  // namespace
