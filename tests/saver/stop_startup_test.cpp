// Both programs, started against the local service with a remembered account, stopped by the
// session's stop signal at many points of their start-up and sign-in (each point a line of the
// program's log, so the stop lands there whatever the machine's speed): every stop ends the
// program with 0. The slowest stop is recorded as the test's "slowest_stop_ms".
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "tests/client/client_fixture.h"
#include "tests/client/program_run.h"
#include "tests/support/demo_account.h"
#include "tests/support/service_fixture.h"

namespace {

// A point of the start-up at which the program is stopped.
struct Point {
    const char* line;  // a line of its log
    bool handled;      // its stop handler is in place: it ends with 0 (else the signal ends it)
};

struct Program {
    const char* binary;
    QStringList args;
    // In the order they come, from the start to a shown slideshow.
    std::vector<Point> points;
};

TEST(StopDuringStartup, EveryStopEndsTheProgram) {
    lumivale::test::EnsureApplication();
    lumivale::test::Service service;
    ASSERT_FALSE(lumivale::test::ServeDemoAsRecent(service).empty());
    // Each reply a little late: the sign-in's steps stay open longer.
    service.set_latency(std::chrono::milliseconds(100));

    const std::vector<Point> signIn = {
        {"Executing AccountLoginIOReq...", true},      {"AccountLogInStarted", true},
        {"Executing AccountGetProfileIOReq...", true}, {"AccountLogInSucceeded", true},
        {"Executing RecordStreamGetIOReq...", true},   {"TextLabel_CreateTexture", true},
    };
    const auto with = [&signIn](std::vector<Point> first) {
        first.insert(first.end(), signIn.begin(), signIn.end());
        return first;
    };
    const Program programs[] = {
        {LUMIVALE_CLIENT_BIN,
         {},
         with({{"Application Version", false}, {"RenderCenter, AssignWindow [END]", true}})},
        {LUMIVALE_SAVER_BIN,
         {QStringLiteral("-s")},
         with({{"Run: Selected Mode: [Saver].", false},
               {"OnCreate [ExitOnTouch: TRUE].", false},
               {"RenderCenter, AssignWindow [END]", true}})},
    };
    qint64 slowest = 0;
    for (const Program& program : programs) {
        for (const Point& point : program.points) {
            SCOPED_TRACE(std::string(program.binary) + " stopped at '" + point.line + "'");
            lumivale::test::ProgramRun run(QString::fromUtf8(program.binary), program.args);
            // A loaded machine may take long to get there: the bound is only a guard.
            ASSERT_TRUE(run.WaitForLine(QString::fromUtf8(point.line), 240000))
                << run.Log().toStdString();
            QElapsedTimer stop;
            stop.start();
            run.Signal(SIGTERM);
            ASSERT_TRUE(run.WaitForExit()) << "still running\n" << run.Log().toStdString();
            const int code = run.Finish();
            std::printf("%s at '%s': ended in %lld ms\n", program.binary, point.line,
                        static_cast<long long>(stop.elapsed()));
            slowest = std::max(slowest, stop.elapsed());
            if (point.handled) {
                EXPECT_EQ(code, 0) << run.Log().toStdString();
            } else {
                EXPECT_TRUE(code == 0 || code == lumivale::test::ProgramRun::Crashed) << code;
            }
        }
    }
    RecordProperty("slowest_stop_ms", static_cast<int>(slowest));
    std::printf("slowest stop: %lld ms\n", static_cast<long long>(slowest));
}

}  // namespace
