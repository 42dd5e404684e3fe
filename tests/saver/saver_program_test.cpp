// The screensaver program itself on the virtual X server: the argument table with the exit code
// and mode line of each, a stop signal closing the full-screen screensaver through the normal
// path with "stopped" to the client's socket, a killed screensaver whose closed socket resumes
// the client, the daemon's -window-id drawing into a window this test made, ignoring input and
// keeping the welcome picture after a failed sign-in, the reason's message (not the welcome
// picture) when started while the service's certificate fails and the account's photos once it
// verifies again, the single-instance lock handed from
// an ending screensaver to the next on the daemon's cycle, a destroyed host window, which showed
// the screensaver's frames, ending the screensaver, the root window's own background back after
// "-root", and the usage for help and for a command line that chooses no mode.
#include <gtest/gtest.h>
#include <signal.h>
#include <xcb/xcb.h>

#include <QColor>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/instance/instance_guard.h"
#include "host/instance_channel.h"
#include "tests/client/client_fixture.h"
#include "tests/client/program_run.h"
#include "tests/support/child_process.h"
#include "tests/support/demo_account.h"
#include "tests/support/service_fixture.h"
#include "tests/support/waits.h"

namespace {

// The single-instance lock's name.
constexpr char SaverInstance[] = "Lumivale Screensaver";

// One run of the screensaver program (see ProgramRun).
class SaverRun : public lumivale::test::ProgramRun {
public:
    explicit SaverRun(const QStringList& args,
                      const std::vector<std::pair<QString, QString>>& extra = {})
        : ProgramRun(QStringLiteral(LUMIVALE_SAVER_BIN), args, extra) {}
};

QStringList Words(const char* line) {
    return QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool LockIsFree() {
    return Client::InstanceGuard::Acquire(SaverInstance).IsHeld();
}

xcb_connection_t* X11Connection() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// A shown top-level window standing in for another program's (the daemon's, the settings tool's).
std::unique_ptr<QWidget> HostWindow() {
    auto host = std::make_unique<QWidget>();
    host->setGeometry(200, 150, 480, 360);
    host->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get(), lumivale::test::kHangGuardMs));
    return host;
}

// The share of the window's shown pixels, sampled every 8 pixels both ways, that pass the test.
double ShareOfPixels(WId window, const std::function<bool(QRgb)>& test) {
    const QImage shown = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
    int samples = 0;
    int passing = 0;
    for (int y = 0; y < shown.height(); y += 8) {
        for (int x = 0; x < shown.width(); x += 8) {
            ++samples;
            passing += test(shown.pixel(x, y)) ? 1 : 0;
        }
    }
    return samples == 0 ? 0.0 : static_cast<double>(passing) / samples;
}

// A good part of the window shows something other than black (the screensaver's frames).
bool ShowsAPicture(WId window) {
    return ShareOfPixels(window, [](QRgb pixel) { return qGray(pixel) > 24; }) > 0.25;
}

TEST(SaverProgramTest, ArgumentTable) {
    lumivale::test::EnsureApplication();
    struct Case {
        const char* args;
        const char* line;  // a line the run logs
        int code;
        bool stop;  // runs until it gets a stop signal
    };
    const Case cases[] = {
        {"/c:1234", "Run: Selected Mode: [Config].", 2, true},
        // A window that is not there (any more) ends it as a lost window does; a preview
        // without a window is refused.
        {"-p 1234", "DoRunScreenSaver: The host window is gone before it could be read.", 0, false},
        {"-p", "DoRunScreenSaver: Unable to read the host window's area.", -1, false},
        {"-window-id 0x2c00007", "Run: Command Line: [key: 'window-id' value: '46137351'].", 0,
         false},
        {"-window-id xyz", "Run: The daemon's window id is not a window's id.", 2, false},
        {"-S", "Run: Selected Mode: [Saver].", 0, true},
        {"-a x", "Run: Selected Mode: [Password].", 0, false},
        {"-x", "Run: The command line names an option the program does not know.", 2, false},
        {"-install -timeout:abc",
         "Run: The install time-out is not a whole number of minutes: 'abc'.", -1, false},
        {"-s", "Run: Selected Mode: [Saver].", 0, true},
    };
    for (const Case& c : cases) {
        SaverRun run(Words(c.args));
        ASSERT_TRUE(run.WaitForLine(QString::fromLatin1(c.line))) << c.args << "\n"
                                                                  << run.Log().toStdString();
        if (c.stop) {
            // The dialog or the window is up.
            ASSERT_TRUE(lumivale::test::PumpUntil(
                [&] {
                    return run.Log().contains(QStringLiteral("DoConfigScreenSaver: [BEGIN].")) ||
                           run.Log().contains(QStringLiteral("RenderCenter, AssignWindow [END]"));
                },
                lumivale::test::kProgramGuardMs));
            run.Signal(SIGTERM);
        }
        EXPECT_EQ(run.Finish(), c.code) << c.args << "\n" << run.Log().toStdString();
    }
}

// An argument that is not UTF-8 is refused by name and nothing is written: the daemon's file
// and the stored values stay as they were.
TEST(SaverProgramTest, AnArgumentThatIsNotTextChangesNothing) {
    const std::filesystem::path home = lumivale::test::TestHome();
    const std::filesystem::path file = home / ".xscreensaver";
    const std::string before =
        "timeout:\t0:10:00\nmode:\trandom\nprograms:\t\t\t\t\\\n  qix -root\t\\n\\\n\n";
    std::ofstream(file, std::ios::binary) << before;
    const std::filesystem::path registry = home / "config" / "lumivale" / "registry";
    const bool stored = std::filesystem::exists(registry);
    const std::string storedBefore = stored ? lumivale::test::ReadAll(registry) : std::string();
    struct Case {
        std::vector<std::string> args;
        const char* named;
    };
    const Case cases[] = {
        {{"-install", "-timeout:\xff"}, "The value of -timeout"},
        {{"/install", "/timeout", "1\xfe"}, "The value of /timeout"},
        {{"-uninstall", "\xc3"}, "The value of -uninstall"},
    };
    for (const Case& c : cases) {
        lumivale::test::ChildProcess saver(LUMIVALE_SAVER_BIN, c.args, home);
        const lumivale::test::ChildRun run = saver.Wait();
        EXPECT_EQ(static_cast<signed char>(run.exit_code), -1) << c.named;
        EXPECT_EQ(run.err, "saver: " + std::string(c.named) +
                               " is not valid text (UTF-8). Nothing was changed.\n");
        EXPECT_EQ(lumivale::test::ReadAll(file), before) << c.named;
        EXPECT_EQ(std::filesystem::exists(registry), stored) << c.named;
        EXPECT_EQ(stored ? lumivale::test::ReadAll(registry) : std::string(), storedBefore);
    }
}

TEST(SaverProgramTest, SecondInstanceEndsAtOnce) {
    lumivale::test::EnsureApplication();
    SaverRun first(Words("-s"));
    ASSERT_TRUE(first.WaitForLine(QStringLiteral("OnCreate [ExitOnTouch: TRUE].")));
    SaverRun second(Words("-s"));
    EXPECT_EQ(second.Finish(), -1);
    EXPECT_TRUE(second.Log().contains(QStringLiteral("Another instance of the app is running")));
    first.Signal(SIGINT);
    EXPECT_EQ(first.Finish(), 0);
}

// Without a private folder for its lock (the session's runtime folder unset, the cache folder a
// file), the screensaver says why on standard error, also without -debug, and ends.
TEST(SaverProgramTest, WithoutAPrivateFolderItSaysWhy) {
    lumivale::test::EnsureApplication();
    namespace fs = std::filesystem;
    const fs::path root = lumivale::test::TestHome() / "saver-no-private-folder";
    fs::create_directories(root);
    std::ofstream(root / "cache") << "a file";
    lumivale::test::ChildProcess start(
        LUMIVALE_SAVER_BIN, {"-s"}, root,
        {{"XDG_RUNTIME_DIR", ""}, {"XDG_CACHE_HOME", (root / "cache").string()}});
    ASSERT_TRUE(lumivale::test::PumpUntil([&] { return !start.Running(); },
                                          lumivale::test::kProgramGuardMs));
    const lumivale::test::ChildRun run = start.Wait();
    EXPECT_EQ(static_cast<signed char>(run.exit_code), -1);
    EXPECT_EQ(run.err,
              "saver cannot start. There is no private folder for the program's lock and socket: "
              "the folder " +
                  (root / "cache" / "lumivale").string() + " cannot be made: Not a directory.\n");
}

// The test plays the running client: it listens on the client's socket.
class ClientSocket {
public:
    ClientSocket() : channel_([this](const QString& message) { Received << message; }) {
        EXPECT_TRUE(channel_.Listen(
            QString::fromStdString(Client::InstanceGuard::SocketPath(Client::ClientInstanceName))));
    }
    QStringList Received;

private:
    Client::InstanceChannel channel_;
};

TEST(SaverProgramTest, StopSignalsCloseThroughTheNormalPathAndTellTheClient) {
    lumivale::test::EnsureApplication();
    for (int number : {SIGTERM, SIGHUP}) {
        ClientSocket client;
        SaverRun run(Words("-s"));
        ASSERT_TRUE(lumivale::test::PumpUntil([&] { return client.Received.size() == 1; },
                                              lumivale::test::kProgramGuardMs))
            << run.Log().toStdString();
        EXPECT_EQ(client.Received.front(), QStringLiteral("MSG_Lumivale_Run_ScreenSaver"));
        run.Signal(number);
        EXPECT_EQ(run.Finish(), 0);
        EXPECT_TRUE(run.Log().contains(QStringLiteral("Controller::Dispose.")));
        EXPECT_TRUE(run.Log().contains(QStringLiteral("SignalSaverShutdown: [SHUTDOWN_SIGNAL].")));
        ASSERT_TRUE(lumivale::test::PumpUntil([&] { return client.Received.size() == 2; }));
        EXPECT_EQ(client.Received.back(), QStringLiteral("MSG_Lumivale_Term_ScreenSaver"));
        lumivale::test::PumpUntil([] { return false; }, 100);
        EXPECT_EQ(client.Received.size(), 2) << "the close after the stop adds nothing";
    }
}

TEST(SaverProgramTest, KilledScreensaverStillResumesTheClient) {
    lumivale::test::EnsureApplication();
    ClientSocket client;
    SaverRun run(Words("-s"));
    ASSERT_TRUE(lumivale::test::PumpUntil([&] { return client.Received.size() == 1; },
                                          lumivale::test::kProgramGuardMs));
    run.Signal(SIGKILL);
    run.Finish();
    ASSERT_TRUE(lumivale::test::PumpUntil([&] { return client.Received.size() == 2; }));
    EXPECT_EQ(client.Received.back(), QStringLiteral("MSG_Lumivale_Term_ScreenSaver"));
}

TEST(SaverProgramTest, WithoutAClientNothingIsSent) {
    lumivale::test::EnsureApplication();
    SaverRun run(Words("-s"));
    ASSERT_TRUE(run.WaitForLine(QStringLiteral("RenderCenter, AssignWindow [END]")));
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Finish(), 0);
    EXPECT_FALSE(run.Log().contains(QStringLiteral("STARTUP_SIGNAL")));
    EXPECT_FALSE(run.Log().contains(QStringLiteral("SHUTDOWN_SIGNAL")));
}

TEST(SaverProgramTest, DaemonWindowIdDrawsThereAndIgnoresInput) {
    lumivale::test::EnsureApplication();
    // The guest's sign-in against the local service puts the welcome scene up at once.
    lumivale::test::Service service;
    service.export_environment();
    ClientSocket client;
    QWidget host;
    host.setStyleSheet(QStringLiteral("background: black;"));
    host.setGeometry(200, 150, 480, 360);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, lumivale::test::kHangGuardMs));
    QCursor::setPos(10, 10);

    SaverRun run({QStringLiteral("-window-id"), QString::number(host.winId())});
    ASSERT_TRUE(run.WaitForLine(QStringLiteral("RenderCenter, AssignWindow [END]")))
        << run.Log().toStdString();
    EXPECT_TRUE(run.Log().contains(QStringLiteral("GL: BackBufferWidth: 480")));
    // The welcome scene's second frame is drawn in a window of the host's size.
    ASSERT_TRUE(run.WaitForLine(QStringLiteral("TextLabel_CreateTexture")))
        << run.Log().toStdString();
    // The failed sign-in (the service has no guest) leaves the welcome picture in the window.
    ASSERT_TRUE(run.WaitUntilSettled()) << run.Log().toStdString();
    EXPECT_TRUE(lumivale::test::PumpUntil([&] { return ShowsAPicture(host.winId()); }))
        << run.Log().toStdString();
    // The daemon owns the input: pointer moves over the window change nothing.
    QCursor::setPos(300, 250);
    QCursor::setPos(600, 400);
    (void)QCursor::pos();
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Finish(), 0);
    EXPECT_FALSE(run.Log().contains(QStringLiteral("Post WM_CLOSE"))) << run.Log().toStdString();
    // Started by the daemon it is the screensaver: the client pauses and resumes (the resume
    // reaches this side's socket through the event loop, after the program ended).
    EXPECT_TRUE(lumivale::test::PumpUntil([&] { return client.Received.size() >= 2; }));
    EXPECT_EQ(client.Received, (QStringList{QStringLiteral("MSG_Lumivale_Run_ScreenSaver"),
                                            QStringLiteral("MSG_Lumivale_Term_ScreenSaver")}));
}

// Started while the service presents a certificate that does not verify, the screensaver says so on
// screen: the message picture (smaller than the window, so black around it) under the identity
// reason, never the welcome picture (which fills the window); nothing reaches that service.
TEST(SaverProgramTest, StartedWhileTheCertificateFailsItShowsTheReason) {
    lumivale::test::EnsureApplication();
    lumivale::test::Service::Config config;
    config.cert = lumivale::service::CertChoice::wrong_ca;
    lumivale::test::Service service(config);
    service.export_environment();
    QWidget host;
    host.setStyleSheet(QStringLiteral("background: black;"));
    host.setGeometry(200, 150, 480, 360);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, lumivale::test::kHangGuardMs));

    SaverRun run({QStringLiteral("-window-id"), QString::number(host.winId())});
    ASSERT_TRUE(run.WaitUntilSettled()) << run.Log().toStdString();
    ASSERT_TRUE(run.WaitForLine(QStringLiteral("SAVER: SceneType: 6."))) << run.Log().toStdString();
    const auto black = [&] {
        return ShareOfPixels(host.winId(), [](QRgb pixel) { return qGray(pixel) < 8; });
    };
    EXPECT_TRUE(lumivale::test::PumpUntil([&] { return black() > 0.3 && black() < 0.7; }))
        << black() << run.Log().toStdString();
    const QString log = run.Log();
    EXPECT_GT(log.lastIndexOf(QStringLiteral("SAVER: SceneType: 6.")),
              log.lastIndexOf(QStringLiteral("SAVER: SceneType: 5.")))
        << "the welcome picture does not come back";
    EXPECT_TRUE(service.requests().empty());
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Finish(), 0) << run.Log().toStdString();
}

// The same start, and the service's certificate then verifies again: the screensaver, which has no
// account signed in to ask with, asks by itself whether the service is there, signs in again once
// it is and shows the account's photos, which fill the window (the message left black around its
// picture) and move (the welcome picture and the message are still).
TEST(SaverProgramTest, ACertificateThatVerifiesAgainSignsInAndShowsThePhotos) {
    lumivale::test::EnsureApplication();
    lumivale::test::Service::Config config;
    config.cert = lumivale::service::CertChoice::wrong_ca;
    lumivale::test::Service service(config);
    ASSERT_FALSE(lumivale::test::ServeDemoAsRecent(service).empty());
    QWidget host;
    host.setStyleSheet(QStringLiteral("background: black;"));
    host.setGeometry(200, 150, 480, 360);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, lumivale::test::kHangGuardMs));
    const auto black = [&] {
        return ShareOfPixels(host.winId(), [](QRgb pixel) { return qGray(pixel) < 8; });
    };

    SaverRun run({QStringLiteral("-window-id"), QString::number(host.winId())});
    ASSERT_TRUE(run.WaitUntilSettled()) << run.Log().toStdString();
    ASSERT_TRUE(run.WaitForLine(QStringLiteral("SAVER: SceneType: 6."))) << run.Log().toStdString();
    ASSERT_TRUE(lumivale::test::PumpUntil([&] { return black() > 0.3 && black() < 0.7; }))
        << black() << run.Log().toStdString();
    // Asked while the certificate still fails, the service is not there yet: nothing reaches it
    // and the message stays.
    const QString asked = QStringLiteral("IsAliveIOReq Execute:");
    ASSERT_TRUE(run.WaitForLine(asked)) << run.Log().toStdString();
    EXPECT_TRUE(service.requests().empty());
    EXPECT_FALSE(run.Log().contains(QStringLiteral("AccountLogInSucceeded(")));

    service.set_cert(lumivale::service::CertChoice::trusted);
    ASSERT_TRUE(run.WaitForLine(QStringLiteral("AccountLogInSucceeded(")))
        << run.Log().toStdString();
    // A photo's slide is drawn (its pan and zoom starts) ...
    ASSERT_TRUE(run.WaitForLine(QStringLiteral("Ken Burns:"))) << run.Log().toStdString();
    EXPECT_GT(service.copy_downloads(), 0U) << "the photos came from the service";
    // ... and moves across the whole window, where the welcome picture and the message are still.
    const auto shown = [&] { return QGuiApplication::primaryScreen()->grabWindow(host.winId()); };
    QImage last = shown().toImage();
    EXPECT_TRUE(lumivale::test::PumpUntil([&] {
        const QImage now = shown().toImage();
        const bool moved = now != last;
        last = now;
        return moved && black() < 0.1;
    })) << black()
        << run.Log().toStdString();
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Finish(), 0) << run.Log().toStdString();
}

TEST(SaverProgramTest, PreviewDrawsInItsParentAndSignalsNothing) {
    lumivale::test::EnsureApplication();
    ClientSocket client;
    QWidget parent;
    parent.setGeometry(100, 100, 320, 240);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent, lumivale::test::kHangGuardMs));
    SaverRun run({QStringLiteral("/p"), QString::number(parent.winId())});
    ASSERT_TRUE(run.WaitForLine(QStringLiteral("Run: Selected Mode: [Preview].")));
    ASSERT_TRUE(run.WaitUntilSettled()) << run.Log().toStdString();
    EXPECT_TRUE(run.Log().contains(QStringLiteral("GL: BackBufferWidth: 320")));
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Finish(), 0) << run.Log().toStdString();
    EXPECT_TRUE(client.Received.isEmpty());
    EXPECT_FALSE(run.Log().contains(QStringLiteral("SAVER: SceneType")))
        << "no screensaver scenes in the preview";
}

// The daemon's cycle: it stops the running screensaver and starts the next at once. The ending
// one gives the lock back on the signal itself - with the X server held by this test it cannot
// get through its ending, yet the lock is free - and the next one draws.
TEST(SaverProgramTest, CycleUnderTheDaemonHandsTheLockOn) {
    lumivale::test::EnsureApplication();
    const auto host = HostWindow();
    const QStringList daemon{QStringLiteral("--root")};
    const std::vector<std::pair<QString, QString>> env{
        {QStringLiteral("XSCREENSAVER_WINDOW"),
         QStringLiteral("0x") + QString::number(host->winId(), 16)}};
    SaverRun first(daemon, env);
    ASSERT_TRUE(first.WaitUntilSettled()) << first.Log().toStdString();
    xcb_connection_t* connection = X11Connection();
    ASSERT_NE(connection, nullptr);
    xcb_grab_server(connection);
    xcb_flush(connection);
    first.Signal(SIGTERM);
    const bool freed = lumivale::test::PumpUntil(LockIsFree);
    const bool endingStillRuns = first.IsRunning();
    xcb_ungrab_server(connection);
    xcb_flush(connection);
    EXPECT_TRUE(freed) << "the stop signal gives the lock back";
    EXPECT_TRUE(endingStillRuns) << "before the screensaver has ended";
    EXPECT_EQ(first.Finish(), 0) << first.Log().toStdString();

    // The cycle as the daemon runs it: stop, and start the next without waiting.
    SaverRun current(daemon, env);
    ASSERT_TRUE(current.WaitUntilSettled());
    current.Signal(SIGTERM);
    SaverRun next(daemon, env);
    ASSERT_TRUE(next.WaitUntilSettled()) << next.Log().toStdString();
    EXPECT_EQ(current.Finish(), 0) << current.Log().toStdString();
    next.Signal(SIGTERM);
    EXPECT_EQ(next.Finish(), 0) << next.Log().toStdString();
    EXPECT_FALSE(next.Log().contains(QStringLiteral("Another instance")));
}

// A start that finds the lock held: under the daemon it waits a little for an ending screensaver
// (and runs when the lock comes back in that time, here a second after it began to wait, or gives
// up with -1); any other start ends with -1 at once.
TEST(SaverProgramTest, LockHeldByAnotherScreensaver) {
    lumivale::test::EnsureApplication();
    const auto host = HostWindow();
    const QString daemonWindow = QString::number(host->winId());
    struct Case {
        const char* args;
        bool released;  // the holder lets go once the start waits
        bool waits;
        int code;
    };
    const Case cases[] = {
        {"--root", true, true, 0},
        {"-root", false, true, -1},
        {"-s", false, false, -1},
        {"-p", false, false, -1},
    };
    const QString waiting = QStringLiteral("Run: Waiting for the screensaver that is ending.");
    for (const Case& c : cases) {
        auto holder = Client::InstanceGuard::Acquire(SaverInstance);
        ASSERT_TRUE(holder.IsHeld());
        QStringList args = Words(c.args);
        if (args.front() == QStringLiteral("-p")) {
            args << daemonWindow;
        }
        SaverRun run(args, {{QStringLiteral("XSCREENSAVER_WINDOW"), daemonWindow}});
        if (c.waits) {
            ASSERT_TRUE(run.WaitForLine(waiting)) << c.args << run.Log().toStdString();
        }
        if (c.released) {
            // The ending screensaver's own slowness in letting go, which the start must sit out.
            std::this_thread::sleep_for(std::chrono::seconds(1));
            ASSERT_TRUE(run.IsRunning()) << c.args << run.Log().toStdString();
            holder.Release();
            ASSERT_TRUE(run.WaitUntilSettled()) << c.args << run.Log().toStdString();
            run.Signal(SIGTERM);
        }
        EXPECT_EQ(run.Finish(), c.code) << c.args << run.Log().toStdString();
        EXPECT_EQ(run.Log().contains(waiting), c.waits) << c.args;
        EXPECT_EQ(run.Log().contains(QStringLiteral("Another instance")), c.code == -1) << c.args;
    }
}

// The preview's parent or the daemon's window goes away (the settings tool closes or is killed):
// the screensaver inside ends with 0 and its lock is free again.
TEST(SaverProgramTest, DestroyedHostWindowEndsTheScreensaver) {
    lumivale::test::EnsureApplication();
    for (const char* option : {"-p", "-window-id", "--window-id"}) {
        auto host = HostWindow();
        SaverRun run({QString::fromLatin1(option), QString::number(host->winId())});
        ASSERT_TRUE(run.WaitUntilSettled()) << option << run.Log().toStdString();
        if (std::string(option) != "-p") {
            // Without a service the daemon's screensaver draws the "connect" message over the sky
            // picture (the preview has no such scene).
            EXPECT_TRUE(lumivale::test::PumpUntil([&] { return ShowsAPicture(host->winId()); }))
                << option;
        }
        host.reset();
        EXPECT_EQ(run.Finish(), 0) << option << run.Log().toStdString();
        EXPECT_TRUE(run.Log().contains(QStringLiteral("The host window was destroyed.")));
        EXPECT_TRUE(LockIsFree()) << option;
    }
}

// The mapped children of the root window: the top-level windows on screen.
std::set<xcb_window_t> ShownTopLevels(xcb_connection_t* connection, xcb_window_t root) {
    std::set<xcb_window_t> shown;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (tree == nullptr) {
        return shown;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, children[i]), nullptr);
        if (attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
            shown.insert(children[i]);
        }
        std::free(attributes);
    }
    std::free(tree);
    return shown;
}

// The share of the window's shown pixels that have the colour.
double BackgroundShare(xcb_window_t window, const QColor& colour) {
    return ShareOfPixels(window, [&colour](QRgb pixel) { return QColor(pixel) == colour; });
}

// "-root" without the daemon's window: the slideshow is drawn on the root window itself (its
// context is made there), no window of the screensaver's own appears on screen, and the desktop's
// background comes back when it ends.
TEST(SaverProgramTest, RootWithoutTheDaemonsWindowDrawsOnTheRootWindow) {
    lumivale::test::EnsureApplication();
    xcb_connection_t* connection = X11Connection();
    ASSERT_NE(connection, nullptr);
    const xcb_screen_t& screen = *xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const std::set<xcb_window_t> before = ShownTopLevels(connection, screen.root);

    // The desktop's background: one colour, which no picture of the screensaver's is.
    const std::uint32_t background = 0xff00ff;
    xcb_change_window_attributes(connection, screen.root, XCB_CW_BACK_PIXEL, &background);
    xcb_clear_area(connection, 0, screen.root, 0, 0, 0, 0);
    xcb_flush(connection);
    const auto backgroundShare = [&] { return BackgroundShare(screen.root, QColor(255, 0, 255)); };
    ASSERT_TRUE(lumivale::test::PumpUntil([&] { return backgroundShare() == 1.0; }));

    SaverRun run({QStringLiteral("-root")}, {{QStringLiteral("XSCREENSAVER_WINDOW"), QString()}});
    // Its context is made on the root window, at the root's size.
    ASSERT_TRUE(
        run.WaitForLine(QStringLiteral("GL: BackBufferWidth: %1").arg(screen.width_in_pixels)))
        << run.Log().toStdString();
    ASSERT_TRUE(run.WaitUntilSettled()) << run.Log().toStdString();
    EXPECT_EQ(ShownTopLevels(connection, screen.root), before);
    // Its picture covers the desktop ...
    ASSERT_TRUE(lumivale::test::PumpUntil([&] { return backgroundShare() < 0.5; }))
        << backgroundShare();
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Finish(), 0) << run.Log().toStdString();
    // ... and once it has ended the desktop shows its own background again.
    EXPECT_TRUE(lumivale::test::PumpUntil([&] { return backgroundShare() == 1.0; }))
        << backgroundShare();
}

// Help prints the usage and ends well; a command line that chooses no mode says so on standard
// error and ends with 0 (nothing was asked of it that could fail); an option the program does not
// know is named, followed by the usage, and ends with 2 before anything runs.
TEST(SaverProgramTest, HelpAndCommandLinesWithoutAMode) {
    struct Case {
        const char* args;
        const char* out;  // in standard output, or null: standard output stays empty
        const char* err;  // in standard error, or null: it stays empty
        int exit_code;
    };
    const Case cases[] = {
        {"--help", "Usage: saver", nullptr, 0},
        {"-h", "-install [-timeout:MINUTES]", nullptr, 0},
        {"-s -h", "Usage: saver", nullptr, 0},
        {"-x -help", "Usage: saver", nullptr, 0},
        {"-debug", nullptr, "saver: \"-debug\" chooses no mode", 0},
        {"-config", nullptr, "saver: unknown option: -config\nUsage: saver", 2},
        {"-x", nullptr, "saver: unknown option: -x\nUsage: saver", 2},
        // With a mode chosen, an unknown option still stops it before it starts.
        {"-uninstall --force", nullptr, "saver: unknown option: --force\nUsage: saver", 2},
        {"-install -timout:5", nullptr, "saver: unknown option: -timout:5\nUsage: saver", 2},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args;
        for (const QString& word : Words(c.args)) {
            args.push_back(word.toStdString());
        }
        lumivale::test::ChildProcess saver(LUMIVALE_SAVER_BIN, args, lumivale::test::TestHome(),
                                           {{"ASAN_OPTIONS", "detect_leaks=0"}});
        const lumivale::test::ChildRun run = saver.Wait();
        const QString out = QString::fromStdString(run.out);
        const QString err = QString::fromStdString(run.err);
        if (c.err == nullptr) {
            // "-debug" writes the log to standard error; without it nothing else is there.
            EXPECT_TRUE(err.isEmpty()) << c.args << ": " << err.toStdString();
        } else {
            EXPECT_TRUE(err.contains(QString::fromUtf8(c.err)))
                << c.args << ": " << err.toStdString();
        }
        EXPECT_EQ(out.contains(QString::fromUtf8(c.out == nullptr ? "-" : c.out)), c.out != nullptr)
            << c.args << ": " << out.toStdString();
        EXPECT_FALSE(run.signalled) << c.args;
        EXPECT_EQ(run.exit_code, c.exit_code) << c.args;
    }
}

}  // namespace
