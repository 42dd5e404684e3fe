// One client per user: the lock file, its channel (also over the socket a killed client left), a
// stale lock, a killed holder, a second start (through the start-up program and through the client
// program itself) that shows the first one's window and ends with -1, and the start-up program
// becoming the client when none runs, or saying that the client program is missing, and a command
// line that cannot be read refused by both.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QStringList>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "client_fixture.h"
#include "host/instance/instance_guard.h"
#include "host/instance_channel.h"
#include "program_run.h"
#include "tests/support/child_process.h"

namespace {

using Client::InstanceChannel;
using Client::InstanceGuard;

TEST(InstanceGuardTest, OnlyOneHolderAndTheLockFileStays) {
    lumivale::test::TestHome();
    InstanceGuard first = InstanceGuard::Acquire("guard-one");
    ASSERT_TRUE(first.IsHeld());
    InstanceGuard second = InstanceGuard::Acquire("guard-one");
    EXPECT_FALSE(second.IsHeld());
    // A guard that did not take the lock leaves it alone when it gives up.
    second.Release();
    EXPECT_FALSE(InstanceGuard::Acquire("guard-one").IsHeld());
    first.Release();
    EXPECT_TRUE(std::filesystem::exists(InstanceGuard::LockPath("guard-one")));
    EXPECT_TRUE(InstanceGuard::Acquire("guard-one").IsHeld());
}

TEST(InstanceGuardTest, StaleLockFileAndKilledHolder) {
    lumivale::test::TestHome();
    // A lock file left by an earlier run, with nobody holding it.
    std::ofstream(InstanceGuard::LockPath("guard-stale")) << "left over";
    EXPECT_TRUE(InstanceGuard::Acquire("guard-stale").IsHeld());

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstanceGuard held = InstanceGuard::Acquire("guard-killed");
        const char answer = held.IsHeld() ? 'y' : 'n';
        (void)::write(ready[1], &answer, 1);
        ::pause();
        ::_exit(0);
    }
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'y');
    EXPECT_FALSE(InstanceGuard::Acquire("guard-killed").IsHeld());
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(InstanceGuard::Acquire("guard-killed").IsHeld()) << "kill -9 frees the lock";
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(InstanceChannelTest, MessagesArriveInOrderAndUnknownOnesAreDropped) {
    lumivale::test::EnsureApplication();
    QStringList received;
    InstanceChannel channel([&](const QString& message) { received << message; });
    const QString path = QString::fromStdString(InstanceGuard::SocketPath("channel-test"));
    // A stale socket file in the way is replaced.
    std::ofstream(path.toStdString()) << "stale";
    ASSERT_TRUE(channel.Listen(path));
    for (const char* message : {Client::ShowMessage, "nonsense", Client::RunScreenSaverMessage,
                                Client::TermScreenSaverMessage}) {
        QString text = QString::fromLatin1(message);
        std::thread sender([path, text] { InstanceChannel::Send(path, text); });
        lumivale::test::PumpUntil([&] { return false; }, 50);
        sender.join();
    }
    // The connection that said "run" closed without "term": its close stands for the stop.
    ASSERT_TRUE(lumivale::test::PumpUntil([&] { return received.size() >= 4; }));
    EXPECT_EQ(received,
              (QStringList{QStringLiteral("show"), QStringLiteral("MSG_Lumivale_Run_ScreenSaver"),
                           QStringLiteral("MSG_Lumivale_Term_ScreenSaver"),
                           QStringLiteral("MSG_Lumivale_Term_ScreenSaver")}));
    EXPECT_FALSE(InstanceChannel::Send(QString::fromStdString(InstanceGuard::SocketPath("nobody")),
                                       QStringLiteral("show"), 200));
}

TEST(InstanceChannelTest, TheSocketOfAKilledClientDoesNotStopTheNextOne) {
    lumivale::test::EnsureApplication();
    const QString path = QString::fromStdString(InstanceGuard::SocketPath("channel-killed"));
    // What a killed client leaves: its bound socket file, with nobody listening on it.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(stale, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = path.toLocal8Bit();
    ASSERT_LT(static_cast<std::size_t>(name.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    ::unlink(name.constData());
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(stale);
    ASSERT_TRUE(std::filesystem::exists(name.toStdString()));

    QStringList received;
    InstanceChannel channel([&](const QString& message) { received << message; });
    ASSERT_TRUE(channel.Listen(path));
    std::thread sender([path] { InstanceChannel::Send(path, QStringLiteral("show")); });
    const bool arrived = lumivale::test::PumpUntil([&] { return !received.isEmpty(); });
    sender.join();
    ASSERT_TRUE(arrived);
    EXPECT_EQ(received, QStringList{QStringLiteral("show")});
}

TEST(InstanceChannelTest, SecondClientShowsTheFirstAndEndsWithMinusOne) {
    lumivale::test::EnsureApplication();
    // This process plays the running client: it holds the client's lock and listens.
    InstanceGuard running = InstanceGuard::Acquire("Lumivale");
    ASSERT_TRUE(running.IsHeld());
    QStringList received;
    InstanceChannel channel([&](const QString& message) { received << message; });
    ASSERT_TRUE(channel.Listen(QString::fromStdString(InstanceGuard::SocketPath("Lumivale"))));

    // The start-up program's own second start, and the client program's (a start that lost the
    // lock to another in between).
    for (const char* program : {LUMIVALE_CLIENT_BIN, LUMIVALE_CLIENT_PROGRAM_BIN}) {
        SCOPED_TRACE(program);
        received.clear();
        QProcess second;
        second.start(QString::fromUtf8(program), {});
        ASSERT_TRUE(lumivale::test::PumpUntil(
            [&] { return second.state() == QProcess::NotRunning || second.waitForFinished(10); }));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(static_cast<signed char>(second.exitCode()), -1);
        ASSERT_TRUE(lumivale::test::PumpUntil([&] { return !received.isEmpty(); }));
        EXPECT_EQ(received, QStringList{QStringLiteral("show")});
    }
}

// An argument that is not UTF-8 is refused by name: neither program shows the running client
// nor starts one.
TEST(StartUpProgramTest, AnArgumentThatIsNotTextIsRefusedByName) {
    lumivale::test::EnsureApplication();
    InstanceGuard running = InstanceGuard::Acquire("Lumivale");
    ASSERT_TRUE(running.IsHeld());
    QStringList received;
    InstanceChannel channel([&](const QString& message) { received << message; });
    ASSERT_TRUE(channel.Listen(QString::fromStdString(InstanceGuard::SocketPath("Lumivale"))));
    for (const char* program : {LUMIVALE_CLIENT_BIN, LUMIVALE_CLIENT_PROGRAM_BIN}) {
        SCOPED_TRACE(program);
        lumivale::test::ChildProcess start(program, {"-tray", "\xff\xfe"},
                                           lumivale::test::TestHome());
        ASSERT_TRUE(lumivale::test::PumpUntil([&] { return !start.Running(); },
                                              lumivale::test::kProgramGuardMs));
        const lumivale::test::ChildRun run = start.Wait();
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.err,
                  "Lumivale: The value of -tray is not valid text (UTF-8). Nothing was done.\n");
    }
    // A readable second start is the only one the running client hears from.
    QProcess second;
    second.start(QStringLiteral(LUMIVALE_CLIENT_BIN), {QStringLiteral("-tray")});
    ASSERT_TRUE(lumivale::test::PumpUntil(
        [&] { return second.state() == QProcess::NotRunning || second.waitForFinished(10); }));
    ASSERT_TRUE(lumivale::test::PumpUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QStringList{QStringLiteral("show")});
}

TEST(StartUpProgramTest, WithoutARunningClientItBecomesTheClientInItsOwnProcess) {
    lumivale::test::EnsureApplication();
    lumivale::test::ProgramRun run(QStringLiteral(LUMIVALE_CLIENT_BIN), {});
    // Logged once the client holds its lock and shows its window: a loaded machine may take long.
    ASSERT_TRUE(run.WaitForLine(QStringLiteral("RenderCenter, AssignWindow [END]")))
        << run.Log().toStdString();
    std::error_code error;
    const std::string process = "/proc/" + std::to_string(run.ProcessId()) + "/exe";
    EXPECT_EQ(std::filesystem::read_symlink(process, error),
              std::filesystem::path(LUMIVALE_CLIENT_PROGRAM_BIN));
    EXPECT_TRUE(InstanceGuard::Acquire("Lumivale").IsBusy());
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Finish(), 0) << run.Log().toStdString();
}

TEST(StartUpProgramTest, SaysSoWhenTheClientProgramIsMissing) {
    const std::filesystem::path alone = lumivale::test::TestHome() / "alone";
    std::filesystem::create_directories(alone);
    std::filesystem::copy_file(LUMIVALE_CLIENT_BIN, alone / "Lumivale",
                               std::filesystem::copy_options::overwrite_existing);
    QProcess start;
    start.start(QString::fromStdString((alone / "Lumivale").string()), {});
    ASSERT_TRUE(start.waitForFinished(60000));
    EXPECT_EQ(start.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(start.exitCode(), 127);
    EXPECT_TRUE(start.readAllStandardError().contains("the client program is missing"));
}

}  // namespace
