// A start beside a client that does not answer its "show": through the start-up program and
// through the client program, a holder that ends meanwhile (its lock and socket closed, as a
// killed client's are) gives way to a new client; one that keeps its lock without answering,
// whether its socket accepts or none listens, is said to be not responding, on standard error and
// in a window that stays until it is closed, and the start ends with NotRespondingStatus.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "client_fixture.h"
#include "host/instance/instance_guard.h"
#include "host/instance/instance_message.h"
#include "host/instance/running_instance.h"
#include "program_run.h"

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
        if (!listens) {
            ::unlink(path_.c_str());
            return;
        }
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
    SilentHolder(const SilentHolder&) = delete;
    SilentHolder& operator=(const SilentHolder&) = delete;
    ~SilentHolder() { End(); }

    // Takes the next connection and reads its line: true once a "show" has come.
    bool TakeShow() {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, lumivale::test::kProgramGuardMs) != 1) {
            return false;
        }
        connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        std::string line;
        char byte = 0;
        pollfd readable{connection_, POLLIN, 0};
        while (line.size() < 16 && ::poll(&readable, 1, lumivale::test::kProgramGuardMs) == 1 &&
               ::recv(connection_, &byte, 1, 0) == 1 && byte != '\n') {
            line += byte;
        }
        return line == Client::ShowMessage;
    }

    void End() {
        for (int* fd : {&connection_, &listener_}) {
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
        }
        lock_.Release();
    }

private:
    InstanceGuard lock_;
    const std::string path_ = InstanceGuard::SocketPath(Client::ClientInstanceName);
    int listener_ = -1;
    int connection_ = -1;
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

// The holder keeps its lock and never answers, its socket accepting or absent: the start says so
// on standard error and in a window, which stays until it is closed (here by a stop signal), and
// ends with NotRespondingStatus; the holder's lock is left alone.
TEST(SecondStartTest, AStartBesideAHolderThatDoesNotAnswerSaysSoInAWindow) {
    lumivale::test::EnsureApplication();
    const QString said =
        QStringLiteral("Lumivale: ") + QString::fromUtf8(Client::NotRespondingText);
    for (const char* program : Programs) {
        for (const bool listens : {true, false}) {
            SCOPED_TRACE(std::string(program) + (listens ? ", socket accepts" : ", no socket"));
            SilentHolder holder(listens);
            ProgramRun run(QString::fromUtf8(program), {});
            ASSERT_TRUE(run.WaitForLine(QStringLiteral("The not-responding message is shown.")))
                << run.Log().toStdString();
            EXPECT_TRUE(run.Log().contains(said)) << run.Log().toStdString();
            EXPECT_TRUE(run.IsRunning()) << "the window stays until it is closed";
            EXPECT_TRUE(InstanceGuard::Acquire(Client::ClientInstanceName).IsBusy());
            run.Signal(SIGTERM);
            EXPECT_EQ(run.Finish(), Client::NotRespondingStatus) << run.Log().toStdString();
        }
    }
}

}  // namespace
