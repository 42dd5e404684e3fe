// The pause after typing on a clock: whatever the ticks do (late, bunched, early after a change),
// the due call comes at the first tick that finds a whole interval passed since the last change,
// once, and never before.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "client/quiet_timer.h"
#include "tests/client/client_fixture.h"
#include "tests/client/quiet_ticks.h"

namespace {

struct QuietStep {
    std::int64_t at;  // the clock, ms
    bool change;      // a change, else a tick
};

struct QuietRow {
    const char* name;
    std::vector<QuietStep> steps;
    std::int64_t dueAt;  // the tick that calls due; -1 for none
};

TEST(QuietTimerTest, DueOnlyOnceAWholeIntervalPassedSinceTheLastChange) {
    lumivale::test::EnsureApplication();
    const QuietRow rows[] = {
        {"on time", {{0, true}, {1000, false}}, 1000},
        {"a tick one short", {{0, true}, {999, false}, {1000, false}}, 1000},
        {"late first tick, the next close behind",
         {{0, true}, {400, true}, {1300, false}, {1390, false}, {1399, false}, {1400, false}},
         1400},
        {"a change just before a tick",
         {{0, true}, {990, true}, {1000, false}, {1989, false}, {2000, false}},
         2000},
        {"a tick long overdue", {{0, true}, {400, true}, {7000, false}}, 7000},
        {"no tick yet", {{0, true}, {5000, true}}, -1},
    };
    for (const QuietRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::int64_t now = 0;
        int dues = 0;
        Client::QuietTimer quiet(1000, [&dues] { ++dues; });
        quiet.SetClock([&now] { return now; });
        for (const QuietStep& step : row.steps) {
            now = 100000 + step.at;  // the clock does not start at zero
            if (step.change) {
                quiet.Changed();
                EXPECT_TRUE(quiet.IsPending());
            } else {
                lumivale::test::DeliverTick(quiet);
            }
            const bool due = row.dueAt >= 0 && step.at >= row.dueAt && !step.change;
            EXPECT_EQ(dues, due ? 1 : 0) << "at " << step.at;
        }
        EXPECT_EQ(quiet.IsPending(), row.dueAt < 0) << "the ticks stop once due";
        quiet.Stop();
        EXPECT_FALSE(quiet.IsPending());
    }
}

TEST(QuietTimerTest, RealTicksCallDueOnceAfterTheInterval) {
    lumivale::test::EnsureApplication();
    int dues = 0;
    Client::QuietTimer quiet(50, [&dues] { ++dues; });
    QElapsedTimer sinceChange;
    sinceChange.start();
    quiet.Changed();
    ASSERT_TRUE(lumivale::test::PumpUntil([&] { return dues > 0; }));
    EXPECT_GE(sinceChange.elapsed(), 50);
    EXPECT_FALSE(quiet.IsPending());
    lumivale::test::PumpUntil([] { return false; }, 200);
    EXPECT_EQ(dues, 1);
}

}  // namespace
