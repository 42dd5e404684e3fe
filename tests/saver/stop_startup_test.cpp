// Both programs, started against the local service with a remembered account, stopped by the
// session's stop signal at many points of their start-up and sign-in (each point a line of the
// program's log, so the stop lands there whatever the machine's speed): every stop ends the
// program with 0. Each point is a case of its own; how long its stop took is recorded as the
// case's "stop_ms".
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tests/client/client_fixture.h"
#include "tests/client/program_run.h"
#include "tests/support/demo_account.h"
#include "tests/support/service_fixture.h"

namespace {

// A point of the start-up at which a program is stopped.
struct Stop {
    const char* program;  // "client" or "saver"
    const char* line;     // a line of its log
    bool handled;         // its stop handler is in place: it ends with 0 (else the signal ends it)
};

void PrintTo(const Stop& stop, std::ostream* out) {
    *out << stop.program << " at '" << stop.line << "'";
}

// Both programs' own start-up points, then the sign-in's, at which both have their stop handler
// in place.
std::vector<Stop> Stops() {
    std::vector<Stop> stops = {
        {"client", "Application Version", false},
        {"client", "RenderCenter, AssignWindow [END]", true},
        {"saver", "Run: Selected Mode: [Saver].", false},
        {"saver", "OnCreate [ExitOnTouch: TRUE].", false},
        {"saver", "RenderCenter, AssignWindow [END]", true},
    };
    for (const char* program : {"client", "saver"}) {
        for (const char* line : {"Executing AccountLoginIOReq...", "AccountLogInStarted",
                                 "Executing AccountGetProfileIOReq...", "AccountLogInSucceeded",
                                 "Executing RecordStreamGetIOReq...", "TextLabel_CreateTexture"}) {
            stops.push_back({program, line, true});
        }
    }
    return stops;
}

// The case's name: the program and the letters and digits of the line.
std::string StopName(const testing::TestParamInfo<Stop>& info) {
    std::string name = std::string(info.param.program) + "_";
    for (const char* c = info.param.line; *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c)) != 0) {
            name += *c;
        }
    }
    return name;
}

class StopDuringStartup : public testing::TestWithParam<Stop> {};

TEST_P(StopDuringStartup, EndsTheProgram) {
    const Stop& point = GetParam();
    const bool client = std::string(point.program) == "client";
    lumivale::test::EnsureApplication();
    lumivale::test::Service service;
    ASSERT_FALSE(lumivale::test::ServeDemoAsRecent(service).empty());
    // Each reply a little late: the sign-in's steps stay open longer.
    service.set_latency(std::chrono::milliseconds(100));

    lumivale::test::ProgramRun run(
        QString::fromUtf8(client ? LUMIVALE_CLIENT_BIN : LUMIVALE_SAVER_BIN),
        client ? QStringList() : QStringList{QStringLiteral("-s")});
    // A loaded machine may take long to get there: the bound is only a guard.
    ASSERT_TRUE(run.WaitForLine(QString::fromUtf8(point.line))) << run.Log().toStdString();
    QElapsedTimer stop;
    stop.start();
    run.Signal(SIGTERM);
    ASSERT_TRUE(run.WaitForExit()) << "still running\n" << run.Log().toStdString();
    const int code = run.Finish();
    RecordProperty("stop_ms", static_cast<int>(stop.elapsed()));
    std::printf("%s at '%s': ended in %lld ms\n", point.program, point.line,
                static_cast<long long>(stop.elapsed()));
    if (point.handled) {
        EXPECT_EQ(code, 0) << run.Log().toStdString();
    } else {
        EXPECT_TRUE(code == 0 || code == lumivale::test::ProgramRun::Crashed) << code;
    }
}

INSTANTIATE_TEST_SUITE_P(Points, StopDuringStartup, testing::ValuesIn(Stops()), StopName);

}  // namespace
