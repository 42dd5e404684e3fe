// One client per user: the lock file, its channel (also over the socket a killed client left), a
// stale lock, a killed holder, a second start (through the start-up program and through the client
// program itself) that shows the first one's window and ends with -1, and the start-up program
// becoming the client when none runs, or saying that the client program is missing; a command
// line that cannot be read refused by both, the lock only in a private folder (or the reason
// said), and a message line past its bound dropping its connection.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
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

// Sets a variable for one scope (null: removes it) and puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

std::filesystem::perms ModeOf(const std::filesystem::path& path) {
    return std::filesystem::symlink_status(path).permissions();
}

// The lock and the socket live only in a folder of this user that nobody else may enter: a
// runtime folder open to all or to the group, or another user's, or the old shared name under /tmp
// made first by someone else, is passed over for the user's cache folder; when that cannot be had
// either, the guard says why.
TEST(InstanceGuardTest, TheRuntimeFolderIsPrivateOrTheGuardSaysWhy) {
    namespace fs = std::filesystem;
    const fs::path root = lumivale::test::TestHome() / "runtime-cases";
    fs::create_directories(root / "open" / ("lumivale-" + std::to_string(::getuid())));
    fs::permissions(root / "open", fs::perms::all);
    fs::permissions(root / "open" / ("lumivale-" + std::to_string(::getuid())), fs::perms::all);
    const ScopedVariable tmp("TMPDIR", (root / "open").c_str());
    const ScopedVariable cache("XDG_CACHE_HOME", (root / "cache").c_str());
    const fs::path ours = root / "cache" / "lumivale" / "run";
    // Open to the user's group only, and closed but another user's: neither is private.
    fs::create_directories(root / "group");
    fs::permissions(root / "group", fs::perms::owner_all | fs::perms::group_all);
    std::string others = (root / "others").string();
    fs::create_directories(others);
    fs::permissions(others, fs::perms::owner_all);
    if (::getuid() == 0) {
        ASSERT_EQ(::chown(others.c_str(), 65534, 65534), 0);
    } else {
        others = "/root";  // the administrator's, closed to everyone else
    }
    struct stat othersInfo {};
    const bool othersClosed = ::lstat(others.c_str(), &othersInfo) == 0 &&
                              othersInfo.st_uid != ::getuid() && (othersInfo.st_mode & 077) == 0;
    const std::pair<const char*, std::optional<std::string>> runtimes[] = {
        {"unset", std::nullopt},
        {"empty", ""},
        {"open to all", (root / "open").string()},
        {"open to the group", (root / "group").string()},
        {"another user's", others},
    };
    for (const auto& [what, path] : runtimes) {
        SCOPED_TRACE(what);
        if (path == others && !othersClosed) {
            continue;  // no closed folder of another user to be had here
        }
        const ScopedVariable variable("XDG_RUNTIME_DIR", path ? path->c_str() : nullptr);
        EXPECT_EQ(InstanceGuard::RuntimeFolder(), ours.string());
        EXPECT_EQ(ModeOf(ours), fs::perms::owner_all);
        InstanceGuard guard = InstanceGuard::Acquire("guard-private");
        EXPECT_TRUE(guard.IsHeld());
        EXPECT_EQ(guard.Problem(), "");
    }
    // A folder of ours left open is closed again; the session's own private folder is used.
    fs::permissions(ours, fs::perms::all);
    const ScopedVariable unset("XDG_RUNTIME_DIR", nullptr);
    EXPECT_EQ(InstanceGuard::RuntimeFolder(), ours.string());
    EXPECT_EQ(ModeOf(ours), fs::perms::owner_all);
    {
        const ScopedVariable session("XDG_RUNTIME_DIR", (root / "cache").c_str());
        fs::permissions(root / "cache", fs::perms::owner_all);
        EXPECT_EQ(InstanceGuard::RuntimeFolder(), (root / "cache").string());
    }

    struct Case {
        const char* cache;  // made as a file, or as a link to a folder
        bool link;
        std::string reason;
    };
    const Case cases[] = {
        {"file", false,
         "the folder " + (root / "file" / "lumivale").string() +
             " cannot be made: Not a directory"},
        {"linked", true, (root / "linked" / "lumivale" / "run").string() + " is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cache);
        const fs::path base = root / c.cache;
        if (c.link) {
            fs::create_directories(base / "lumivale");
            fs::create_directories(root / "elsewhere");
            fs::create_directory_symlink(root / "elsewhere", base / "lumivale" / "run");
        } else {
            std::ofstream(base) << "a file";
        }
        const ScopedVariable variable("XDG_CACHE_HOME", base.c_str());
        std::string problem;
        EXPECT_EQ(InstanceGuard::RuntimeFolder(&problem), "");
        const std::string expected =
            "There is no private folder for the program's lock and socket: " + c.reason + ".";
        EXPECT_EQ(problem, expected);
        InstanceGuard guard = InstanceGuard::Acquire("guard-private");
        EXPECT_FALSE(guard.IsHeld());
        EXPECT_FALSE(guard.IsBusy());
        EXPECT_EQ(guard.Problem(), expected);
    }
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

// Connects to the socket at the path; -1 when it cannot.
int ConnectTo(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = path.toLocal8Bit();
    std::memcpy(address.sun_path, name.constData(),
                std::min(sizeof(address.sun_path) - 1, static_cast<std::size_t>(name.size())));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A message line is bounded: 8 MiB without an end of line, or a line longer than a few KiB that
// would read as "show" once trimmed, drops its connection unheard; the next sender is heard.
TEST(InstanceChannelTest, AnOverlongLineDropsItsConnection) {
    lumivale::test::EnsureApplication();
    QStringList received;
    InstanceChannel channel([&](const QString& message) { received << message; });
    const QString path = QString::fromStdString(InstanceGuard::SocketPath("channel-flood"));
    ASSERT_TRUE(channel.Listen(path));
    for (const std::string& flood :
         {std::string(std::size_t{8} << 20U, 'x'), std::string(6000, ' ') + "show\n"}) {
        SCOPED_TRACE(flood.size());
        const int fd = ConnectTo(path);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        std::size_t sent = 0;
        const bool dropped = lumivale::test::PumpUntil([&] {
            if (sent < flood.size()) {
                const ssize_t n = ::send(fd, flood.data() + sent,
                                         std::min<std::size_t>(65536, flood.size() - sent),
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n < 0 && errno != EAGAIN) {
                    return true;  // the other end is closed
                }
                sent += n > 0 ? static_cast<std::size_t>(n) : 0;
            }
            char byte = 0;
            const ssize_t read = ::recv(fd, &byte, 1, MSG_DONTWAIT);
            return read == 0 || (read < 0 && errno != EAGAIN);
        });
        ::close(fd);
        EXPECT_TRUE(dropped);
        EXPECT_LT(sent, std::size_t{4} << 20U);
    }
    EXPECT_TRUE(received.isEmpty()) << received.join(QLatin1Char(',')).toStdString();
    std::thread sender([path] { InstanceChannel::Send(path, QStringLiteral("show")); });
    const bool arrived = lumivale::test::PumpUntil([&] { return !received.isEmpty(); });
    sender.join();
    ASSERT_TRUE(arrived);
    EXPECT_EQ(received, QStringList{QStringLiteral("show")});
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
    // lock to another in between). A start with an argument that is not UTF-8 before each is
    // refused by name and neither shows the running client nor starts one.
    for (const char* program : {LUMIVALE_CLIENT_BIN, LUMIVALE_CLIENT_PROGRAM_BIN}) {
        SCOPED_TRACE(program);
        received.clear();
        lumivale::test::ChildProcess unreadable(program, {"-tray", "\xff\xfe"},
                                                lumivale::test::TestHome());
        ASSERT_TRUE(lumivale::test::PumpUntil([&] { return !unreadable.Running(); },
                                              lumivale::test::kProgramGuardMs));
        const lumivale::test::ChildRun refused = unreadable.Wait();
        EXPECT_EQ(refused.exit_code, 2);
        EXPECT_EQ(refused.err,
                  "Lumivale: The value of -tray is not valid text (UTF-8). Nothing was done.\n");
        lumivale::test::ChildProcess second(program, {}, lumivale::test::TestHome());
        ASSERT_TRUE(lumivale::test::PumpUntil([&] { return !second.Running(); },
                                              lumivale::test::kProgramGuardMs));
        const lumivale::test::ChildRun shown = second.Wait();
        EXPECT_FALSE(shown.signalled);
        EXPECT_EQ(static_cast<signed char>(shown.exit_code), -1);
        ASSERT_TRUE(lumivale::test::PumpUntil([&] { return !received.isEmpty(); }));
        EXPECT_EQ(received, QStringList{QStringLiteral("show")});
    }
}

// Without a private folder for the lock (the session's runtime folder unset, the old shared name
// under the temporary folder made open by another user, the cache folder a file), both programs
// say why on standard error, also without -debug, and in a window, as a start from a menu has no
// terminal; the window stays until it is closed, and the start ends with 1.
TEST(StartUpProgramTest, WithoutAPrivateFolderItSaysWhyInAWindow) {
    namespace fs = std::filesystem;
    lumivale::test::EnsureApplication();
    const fs::path root = lumivale::test::TestHome() / "no-private-folder";
    const fs::path shared = root / "tmp" / ("lumivale-" + std::to_string(::getuid()));
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms::all);
    std::ofstream(root / "cache") << "a file";
    const std::string said =
        "Lumivale cannot start. There is no private folder for the "
        "program's lock and socket: the folder " +
        (root / "cache" / "lumivale").string() + " cannot be made: Not a directory.\n";
    for (const char* program : {LUMIVALE_CLIENT_BIN, LUMIVALE_CLIENT_PROGRAM_BIN}) {
        SCOPED_TRACE(program);
        // Without a display: standard error alone, and the start ends at once.
        lumivale::test::ChildProcess alone(program, {}, root,
                                           {{"XDG_RUNTIME_DIR", ""},
                                            {"TMPDIR", (root / "tmp").string()},
                                            {"XDG_CACHE_HOME", (root / "cache").string()},
                                            {"DISPLAY", std::nullopt},
                                            {"WAYLAND_DISPLAY", std::nullopt},
                                            {"QT_QPA_PLATFORM", std::nullopt}});
        const lumivale::test::ChildRun told = alone.Wait();
        EXPECT_EQ(told.exit_code, 1);
        EXPECT_EQ(told.err, said);
        // With one: the same words on standard error, and the window.
        lumivale::test::ProgramRun run(
            QString::fromUtf8(program), {},
            {{QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("")},
             {QStringLiteral("TMPDIR"), QString::fromStdString((root / "tmp").string())},
             {QStringLiteral("XDG_CACHE_HOME"),
              QString::fromStdString((root / "cache").string())}});
        ASSERT_TRUE(run.WaitForLine(QStringLiteral("The cannot-start message is shown.")))
            << run.Log().toStdString();
        EXPECT_TRUE(run.Log().contains(QString::fromStdString(said))) << run.Log().toStdString();
        EXPECT_TRUE(run.IsRunning()) << "the window stays until it is closed";
        run.Signal(SIGTERM);
        EXPECT_EQ(run.Finish(), 1) << run.Log().toStdString();
    }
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
    lumivale::test::ChildProcess start((alone / "Lumivale").string(), {}, alone);
    const lumivale::test::ChildRun run = start.Wait();
    EXPECT_FALSE(run.signalled);
    EXPECT_EQ(run.exit_code, 127);
    EXPECT_NE(run.err.find("the client program is missing"), std::string::npos) << run.err;
}

}  // namespace
