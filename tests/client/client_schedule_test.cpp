// Frame pacing on the render centre's clock, the pause rules of the main frame, the bar slide,
// user idleness and the pop-ups' slide and fade arithmetic - all with a hand-set clock.
#include <gtest/gtest.h>

#include <QTimer>
#include <memory>
#include <vector>

#include "host/game_loop.h"
#include "client/main_frame.h"
#include "client/notify_window.h"
#include "client/user_idle.h"
#include "client_fixture.h"
#include "engine/graphics/clock.h"
#include "engine/graphics/render_center.h"

namespace {

using Engine::Graphics::Render::ManualClock;
using Engine::Graphics::Render::RenderCenter;

class ClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock_ = std::make_shared<ManualClock>(1000);
        RenderCenter::instance()->SetClock(clock_);
    }
    void TearDown() override {
        RenderCenter::instance()->SetClock(
            std::make_shared<Engine::Graphics::Render::SystemClock>());
    }
    std::shared_ptr<ManualClock> clock_;
};

// Draws frames that each take `cost` ms; returns the tick at which each frame was drawn.
std::vector<std::uint32_t> DrawFrames(ManualClock& clock, int frames, std::uint32_t cost,
                                      std::vector<std::int32_t>* sleeps = nullptr) {
    std::vector<std::uint32_t> drawn;
    for (int i = 0; i < frames; ++i) {
        Client::PaceFrame(
            *RenderCenter::instance(),
            [&](std::int32_t ms) {
                if (sleeps) {
                    sleeps->push_back(ms);
                }
                clock.Advance(static_cast<std::uint32_t>(ms));
            },
            [&] {
                drawn.push_back(clock.TickCount());
                clock.Advance(cost);
            });
    }
    return drawn;
}

TEST_F(ClockTest, FramesFollowTheSixteenMillisecondSchedule) {
    // The first frame after a long pause is late and restarts the schedule from now.
    clock_->Advance(100000);
    std::vector<std::int32_t> sleeps;
    const auto drawn = DrawFrames(*clock_, 5, 4, &sleeps);
    ASSERT_EQ(drawn.size(), 5u);
    for (std::size_t i = 1; i < drawn.size(); ++i) {
        EXPECT_EQ(drawn[i] - drawn[i - 1], 16u) << "frame " << i;
    }
    // After the first (late) frame each wait is 16 minus the drawing time.
    EXPECT_EQ(sleeps, (std::vector<std::int32_t>{12, 12, 12, 12}));
}

TEST_F(ClockTest, ALateFrameIsDrawnAtOnceAndNotMadeUp) {
    clock_->Advance(100000);
    DrawFrames(*clock_, 2, 4);
    // A 40 ms frame: the next one comes at once, the one after 16 ms later; no burst.
    std::vector<std::int32_t> sleeps;
    const std::uint32_t before = clock_->TickCount();
    const auto slow = DrawFrames(*clock_, 1, 40, &sleeps);
    const auto after = DrawFrames(*clock_, 3, 4, &sleeps);
    EXPECT_EQ(slow[0], before + 12);
    EXPECT_EQ(after[0], slow[0] + 40) << "late frame drawn at once";
    EXPECT_EQ(after[1], after[0] + 16);
    EXPECT_EQ(after[2], after[1] + 16);
    EXPECT_LE(RenderCenter::instance()->LastFrameDelay(), 16);
}

TEST(ResumeRules, FirstFailingTestDecides) {
    using Client::ResumeConditions;
    ResumeConditions ok;
    ok.HasRenderer = true;
    ok.RendererPaused = true;
    ok.Visible = true;
    ok.Foreground = true;
    ok.Minimized = false;
    ok.OverlayOpen = false;
    ok.ContextEmpty = false;
    EXPECT_EQ(Client::ResumeRefusal(ok), nullptr);

    struct Row {
        void (*change)(ResumeConditions&);
        const wchar_t* text;
    };
    const Row rows[] = {
        {[](ResumeConditions& c) { c.RendererPaused = false; },
         L"MainFrame::ResumeGameLoop(FALSE: App is already resumed.)"},
        {[](ResumeConditions& c) { c.Visible = false; },
         L"MainFrame::ResumeGameLoop(FALSE: Application Window is NOT visible.)"},
        {[](ResumeConditions& c) { c.Foreground = false; },
         L"MainFrame::ResumeGameLoop(FALSE: Application Window is NOT foreground.)"},
        {[](ResumeConditions& c) { c.Minimized = true; },
         L"MainFrame::ResumeGameLoop(FALSE: Application Window is Iconic (Minimized).)"},
        {[](ResumeConditions& c) { c.OverlayOpen = true; },
         L"MainFrame::ResumeGameLoop(FALSE: Some app window is active.)"},
        {[](ResumeConditions& c) { c.ContextEmpty = true; },
         L"MainFrame::ResumeGameLoop(FALSE: Context is empty -- it is impossible to resume the "
         L"game loop.)"},
    };
    for (const Row& row : rows) {
        ResumeConditions c = ok;
        row.change(c);
        const wchar_t* refusal = Client::ResumeRefusal(c);
        ASSERT_NE(refusal, nullptr);
        EXPECT_EQ(std::wstring(refusal), row.text);
    }
    // Hidden and overlay open at once: the earlier test (visibility) speaks.
    ResumeConditions both = ok;
    both.Visible = false;
    both.OverlayOpen = true;
    EXPECT_EQ(std::wstring(Client::ResumeRefusal(both)),
              L"MainFrame::ResumeGameLoop(FALSE: Application Window is NOT visible.)");
    // No renderer at all passes the first test (only a running renderer fails it).
    ResumeConditions none = ok;
    none.HasRenderer = false;
    none.RendererPaused = false;
    EXPECT_EQ(Client::ResumeRefusal(none), nullptr);
}

TEST(BarSlide, SixtyPixelToolbarStopsAtTheThirtyFirstStep) {
    int top = 0;
    int bottom = 0;
    int steps = 0;
    bool arrived = false;
    while (!arrived && steps < 100) {
        arrived = Client::SlideStep(top, bottom, 60);
        ++steps;
        if (steps == 24) {
            EXPECT_EQ(bottom, 48);
        }
    }
    EXPECT_EQ(steps, 31);
    EXPECT_EQ(top, 60);
    EXPECT_EQ(bottom, 48);
    // Without a toolbar the navigation bar decides alone (25 steps).
    top = bottom = steps = 0;
    while (!Client::SlideStep(top, bottom, 0)) {
        ++steps;
    }
    EXPECT_EQ(steps + 1, 25);
}

TEST_F(ClockTest, UserIdleCountsWholeSeconds) {
    lumivale::test::EnsureApplication();
    Client::InputActivity::Touch();
    clock_->Advance(1999);
    EXPECT_FALSE(Client::IsUserIdle(2));
    clock_->Advance(1);
    EXPECT_TRUE(Client::IsUserIdle(2));
    EXPECT_FALSE(Client::IsUserIdle(3));
    Client::InputActivity::Touch();
    EXPECT_FALSE(Client::IsUserIdle(1));
    EXPECT_TRUE(Client::IsUserIdle(0));
}

TEST(PopupArithmetic, SlideStepsRoundTowardZero) {
    EXPECT_EQ(Client::SlideDelta(0, 105), 10);
    EXPECT_EQ(Client::SlideDelta(800, 688), -11);
    EXPECT_EQ(Client::SlideDelta(5, 5), 0);
}

TEST(PopupArithmetic, FadeAlphasOfTheElevenTicks) {
    std::vector<int> alphas;
    for (int counter = 0; counter <= 10; ++counter) {
        alphas.push_back(Client::FadeAlpha(counter, 10));
    }
    EXPECT_EQ(alphas, (std::vector<int>{255, 229, 204, 178, 153, 127, 102, 76, 51, 25, 0}));
    EXPECT_EQ(Client::FadeAlpha(0, 0), 255);
}

TEST(PopupArithmetic, PlacementBesideEachPanelEdge) {
    using Client::Box;
    using Client::PanelEdge;
    const Box screen{0, 0, 1280, 800};
    struct Row {
        Box work;
        PanelEdge edge;
        Client::SlidePath path;
    };
    const Row rows[] = {
        // Panel at the bottom (40 px): out of its top edge, at the right end.
        {{0, 0, 1280, 760}, PanelEdge::Bottom, {1035, 760, 1035, 648}},
        // Panel at the top: down out of its bottom edge.
        {{0, 30, 1280, 800}, PanelEdge::Top, {1035, -82, 1035, 30}},
        // Panel on the left: out of its right edge, at the bottom.
        {{60, 0, 1280, 800}, PanelEdge::Left, {-185, 688, 60, 688}},
        // Panel on the right: out of its left edge to the left.
        {{0, 0, 1220, 800}, PanelEdge::Right, {1220, 688, 975, 688}},
        // No panel: the bottom edge of the work area, rising from just below the screen.
        {{0, 0, 1280, 800}, PanelEdge::Bottom, {1035, 800, 1035, 688}},
    };
    for (const Row& row : rows) {
        const PanelEdge edge = Client::EdgeFromWorkArea(screen, row.work);
        EXPECT_EQ(edge, row.edge);
        const Client::SlidePath path =
            Client::PlaceNearPanel(edge, Client::PanelRect(screen, row.work, edge), 245, 112);
        EXPECT_EQ(path.StartX, row.path.StartX);
        EXPECT_EQ(path.StartY, row.path.StartY);
        EXPECT_EQ(path.EndX, row.path.EndX);
        EXPECT_EQ(path.EndY, row.path.EndY);
    }
}

}  // namespace

namespace {

// A frame driver whose pause state the test sets.
struct FakeDriver : Client::IGameHandler {
    bool paused = true;
    int ticks = 0;
    bool IsPaused() override { return paused; }
    void Tick() override { ++ticks; }
};

TEST(GameLoop, PausedWaitsForEventsRunningTicksQuitEnds) {
    lumivale::test::EnsureApplication();
    Client::CGameLoop loop;
    FakeDriver driver;
    loop.SetHandler(&driver);
    int handled = 0;
    // Paused: a turn drains the queue, then sleeps until the next event arrives (here a timer's)
    // and draws nothing. A turn that did not sleep would take thousands of turns to see a timer
    // 50 ms away; one that sleeps sees it within a few (other events may wake it first).
    for (int i = 1; i <= 5; ++i) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { ++handled; }, Qt::QueuedConnection);
        QTimer::singleShot(50, QCoreApplication::instance(), [&] { ++handled; });
        int turns = 0;
        while (handled < 2 * i && turns < 100) {
            ASSERT_TRUE(loop.RunOnce());
            ++turns;
        }
        EXPECT_EQ(handled, 2 * i) << "after " << turns << " turns";
    }
    EXPECT_EQ(driver.ticks, 0);
    EXPECT_EQ(handled, 10);
    // Running: one frame per turn once the queue is empty.
    driver.paused = false;
    ASSERT_TRUE(loop.RunOnce());
    ASSERT_TRUE(loop.RunOnce());
    EXPECT_EQ(driver.ticks, 2);
    // Quit from a queued event: the turn that handles it ends the loop before a frame.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { loop.Quit(0); }, Qt::QueuedConnection);
    EXPECT_FALSE(loop.RunOnce());
    EXPECT_EQ(driver.ticks, 2);
    loop.SetHandler(nullptr);
}

}  // namespace
