// The display gone while a program draws on it, as at the end of a desktop session: the client
// program, and the screensaver in a window, each on a virtual X server of its own that is killed
// once the program's renderer is bound and its start-up sign-in has ended. Qt ends the program on
// the lost connection; it must end by that exit, never by a signal or a sanitizer's report from its
// end-of-process teardown.
#include <gtest/gtest.h>
#include <signal.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <string>

#include "client_fixture.h"
#include "program_run.h"
#include "tests/support/child_process.h"

namespace {

using lumivale::test::ChildProcess;
using lumivale::test::ProgramRun;

// A virtual X server of the test's own, told its display by its number on its output (-displayfd
// 1); Kill ends it at once, as a session's end does.
class OwnServer {
public:
    OwnServer()
        : server_("/usr/bin/Xvfb",
                  {"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"},
                  folder_.path().toStdString()) {}

    // ":N" once the server has said its number; empty when it ended or the guard's time passed.
    QString Display() {
        QString number;
        lumivale::test::PumpUntil(
            [&] {
                number = QString::fromStdString(lumivale::test::ReadAll(server_.OutPath()));
                return number.endsWith(QLatin1Char('\n')) || !server_.Running();
            },
            lumivale::test::kProgramGuardMs);
        number = number.trimmed();
        return number.isEmpty() ? QString() : QStringLiteral(":") + number;
    }
    void Kill() { server_.Kill(); }

private:
    QTemporaryDir folder_;
    ChildProcess server_;
};

struct GoneCase {
    const char* binary;
    QStringList args;
};

TEST(ClientDisplayGone, ProgramsEndWithoutCrashWhenTheirDisplayIsKilled) {
    lumivale::test::EnsureApplication();
    const GoneCase cases[] = {
        {LUMIVALE_CLIENT_PROGRAM_BIN, {}},
        {LUMIVALE_SAVER_BIN, {QStringLiteral("-window")}},
    };
    for (const GoneCase& c : cases) {
        SCOPED_TRACE(c.binary);
        OwnServer server;
        const QString display = server.Display();
        ASSERT_FALSE(display.isEmpty()) << "the virtual X server did not start";
        ProgramRun run(QString::fromUtf8(c.binary), c.args, {{QStringLiteral("DISPLAY"), display}});
        ASSERT_TRUE(run.WaitForLine(QStringLiteral("RenderCenter, AssignWindow [END]")))
            << run.Log().toStdString();
        ASSERT_TRUE(run.WaitUntilSettled()) << run.Log().toStdString();
        server.Kill();
        const int status = run.Finish();
        const std::string log = run.Log().toStdString();
        EXPECT_NE(status, ProgramRun::Crashed) << log;
        EXPECT_NE(status, ProgramRun::StillRunning) << log;
        EXPECT_EQ(log.find("Sanitizer"), std::string::npos) << log;
        EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
    }
}

}  // namespace
