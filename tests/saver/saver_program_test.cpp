// The screensaver program itself on the virtual X server: the argument table with the exit code
// and mode line of each, a stop signal closing the full-screen screensaver through the normal
// path with "stopped" to the client's socket, a killed screensaver whose closed socket resumes
// the client, and the daemon's -window-id drawing into a window this test made, ignoring input.
#include <gtest/gtest.h>

#include <QCursor>
#include <QTest>
#include <QWidget>

#include "client/common/instance_channel.h"
#include "client/common/instance_guard.h"
#include "tests/client/client_fixture.h"
#include "tests/client/program_run.h"
#include "tests/support/service_fixture.h"

namespace {

// One run of the screensaver program with its log on the debug sink.
class SaverRun : public lumivale::test::ProgramRun {
public:
    explicit SaverRun(const QStringList& args)
        : ProgramRun(QStringLiteral(LUMIVALE_SAVER_BIN), args) {}
};

QStringList Words(const char* line) {
    return QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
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
        {"-p 1234", "DoRunScreenSaver: Unable to read the host window's area.", -1, false},
        {"-window-id 0x2c00007", "Run: Command Line: [key: 'window-id' value: '46137351'].", -1,
         false},
        {"-S", "Run: Selected Mode: [Saver].", 0, true},
        {"-a x", "Run: Selected Mode: [Password].", 0, false},
        {"-x", "Run: Selected Mode: [None].", 0, false},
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
                60000));
            run.Signal(SIGTERM);
        }
        EXPECT_EQ(run.Finish(), c.code) << c.args << "\n" << run.Log().toStdString();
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
        ASSERT_TRUE(lumivale::test::PumpUntil([&] { return client.Received.size() == 1; }, 60000))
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
    ASSERT_TRUE(lumivale::test::PumpUntil([&] { return client.Received.size() == 1; }, 60000));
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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QCursor::setPos(10, 10);

    SaverRun run({QStringLiteral("-window-id"), QString::number(host.winId())});
    ASSERT_TRUE(run.WaitForLine(QStringLiteral("RenderCenter, AssignWindow [END]")))
        << run.Log().toStdString();
    EXPECT_TRUE(run.Log().contains(QStringLiteral("GL: BackBufferWidth: 480")));
    // The welcome scene's second frame is drawn in a window of the host's size.
    ASSERT_TRUE(run.WaitForLine(QStringLiteral("TextLabel_CreateTexture")))
        << run.Log().toStdString();
    // The daemon owns the input: pointer moves over the window change nothing.
    QCursor::setPos(300, 250);
    QCursor::setPos(600, 400);
    (void)QCursor::pos();
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Finish(), 0);
    EXPECT_FALSE(run.Log().contains(QStringLiteral("Post WM_CLOSE"))) << run.Log().toStdString();
    // Started by the daemon it is the screensaver: the client pauses and resumes.
    EXPECT_EQ(client.Received, (QStringList{QStringLiteral("MSG_Lumivale_Run_ScreenSaver"),
                                            QStringLiteral("MSG_Lumivale_Term_ScreenSaver")}));
}

TEST(SaverProgramTest, PreviewDrawsInItsParentAndSignalsNothing) {
    lumivale::test::EnsureApplication();
    ClientSocket client;
    QWidget parent;
    parent.setGeometry(100, 100, 320, 240);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    SaverRun run({QStringLiteral("/p"), QString::number(parent.winId())});
    ASSERT_TRUE(run.WaitForLine(QStringLiteral("Run: Selected Mode: [Preview].")));
    ASSERT_TRUE(run.WaitForLine(QStringLiteral("RenderCenter, AssignWindow [END]")));
    EXPECT_TRUE(run.Log().contains(QStringLiteral("GL: BackBufferWidth: 320")));
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Finish(), 0);
    EXPECT_TRUE(client.Received.isEmpty());
    EXPECT_FALSE(run.Log().contains(QStringLiteral("SAVER: SceneType")))
        << "no screensaver scenes in the preview";
}

}  // namespace
