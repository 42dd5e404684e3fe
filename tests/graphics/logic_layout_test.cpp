// Fit and fill placement, signed centring, rotation and the time-based pan and zoom.
#include <gtest/gtest.h>

#include <vector>

#include "engine/graphics/layout.h"

namespace Engine::Graphics::Render {
namespace {

// Hands out a fixed list of draws, then 0.25 for ever.
class ScriptedRandom : public IRandomSource {
public:
    explicit ScriptedRandom(std::vector<float> draws) : draws_(std::move(draws)) {}
    // Once the script runs out, next_ stays put, so Used() counts scripted draws and not the 0.25
    // fallbacks.
    float Uniform() override { return next_ < draws_.size() ? draws_[next_++] : 0.25f; }
    std::size_t Used() const { return next_; }

private:
    std::vector<float> draws_;
    std::size_t next_ = 0;
};

// One row of the placement table; expected lists X, Y, width and height in that order.
struct PlaceCase {
    float imageWidth, imageHeight;
    bool fill;
    Placement expected;
};

TEST(PictureLayoutTest, FitsAndFillsTheViewAsPlanned) {
    // The view is 1280 x 1024. In the second row the fit scale is min(1280/2560, 1024/1920) = 0.5,
    // giving 1280 x 960 and Y = (1024 - 960) / 2 = 32. In the fourth, fill takes max(1.28,
    // 1.4629), so the width becomes 1462.857 and X = (1280 - 1462.857) / 2 = -91.4286: a negative
    // offset means that the picture is cropped evenly on both sides.
    const PlaceCase cases[] = {
        {400, 300, false, {440, 362, 400, 300}},             // fit: small image keeps its size
        {2560, 1920, false, {0, 32, 1280, 960}},             // fit: min(0.5, 0.5333)
        {400, 300, true, {440, 362, 400, 300}},              // fill: small image keeps its size
        {1000, 700, true, {-91.4286f, 0, 1462.857f, 1024}},  // fill: max(1.28, 1.4629)
        {800, 700, true, {240, 162, 800, 700}},              // fill: width not above 800
        {3000, 1000, true, {-896, 0, 3072, 1024}},  // fill: a large image is cropped, centred
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.imageWidth << "x" << c.imageHeight << " fill " << c.fill);
        PictureLayout layout(c.imageWidth, c.imageHeight, 1280, 1024, c.fill);
        EXPECT_NEAR(layout.X, c.expected.X, 0.01);
        EXPECT_NEAR(layout.Y, c.expected.Y, 0.01);
        EXPECT_NEAR(layout.Width, c.expected.Width, 0.01);
        EXPECT_NEAR(layout.Height, c.expected.Height, 0.01);
        // BaseWidth starts equal to the placed width; the zoom factors below are measured against
        // it after Width has moved on.
        EXPECT_EQ(layout.BaseWidth, layout.Width);
        EXPECT_EQ(layout.IsPortrait, c.imageHeight > c.imageWidth ? 1 : 0);
    }
}

TEST(PictureLayoutTest, CentresWithSignedArithmetic) {
    EXPECT_EQ(CenterOffset(1280, 300), 490);
    EXPECT_EQ(CenterOffset(300, 1280), -490);  // larger than the view: centred and cropped
    // (100 - 101) / 2 is -0.5 and must become 0, and (0 - 7) / 2 = -3.5 must become -3. Flooring
    // or an arithmetic shift would give -1 and -4, and unsigned subtraction would wrap to a huge
    // offset.
    EXPECT_EQ(CenterOffset(100, 101), 0);      // rounds toward zero
    EXPECT_EQ(CenterOffset(0, 7), -3);
}

TEST(PictureLayoutTest, MapsRotationsToQuarterTurns) {
    // Only the listed right angles turn the picture. Angles are not reduced modulo 360: 270 gives
    // no turn although -90 gives three.
    const std::pair<int, int> cases[] = {{0, 0},   {90, 1},  {180, 2}, {-180, 2},
                                         {-90, 3}, {270, 0}, {45, 0},  {360, 0}};
    for (const auto& [degrees, turns] : cases) {
        EXPECT_EQ(RotationQuarterTurns(degrees), turns) << degrees;
    }
}

TEST(PictureLayoutTest, AnEmptyImageGetsAnEmptyPlacement) {
    // A scale of view / 0 would be infinite, and 0 times infinity is NaN, which would fail the
    // exact comparisons with 0 below.
    PictureLayout layout(0, 0, 1280, 1024, true);
    EXPECT_EQ(layout.Width, 0.0f);
    EXPECT_EQ(layout.Height, 0.0f);
}

// Zoom direction, then the Poisson draws (product of 0.5s falls below e^-10 after 14
// multiplications: k = 14, t = 0.7), then pan x, pan y, end x, end y.
std::vector<float> Draws(float zoom, float panX, float panY, float endX, float endY) {
    std::vector<float> draws{zoom};
    // Fifteen draws are needed for k = 14: 0.5^14 is about 6.1e-5, still above e^-10 (about
    // 4.5e-5), and the fifteenth draw brings the product to 3.1e-5 and ends the loop.
    for (int i = 0; i < 15; ++i) {
        draws.push_back(0.5f);
    }
    // The order must match the order in which PlanKenBurns draws. One draw more or less in the
    // Poisson part would shift all four of these values.
    draws.insert(draws.end(), {panX, panY, endX, endY});
    return draws;
}

TEST(KenBurnsTest, ZoomsInToOneAndAHalfAndOutToOnePointOneOverTheDuration) {
    // Fill scales by max(1280/2000, 1024/1500) = 0.6827, so the base is about 1365.33 x 1024.
    const Placement base = PlaceInView(2000, 1500, 1280, 1024, true);
    for (const bool zoomIn : {true, false}) {
        SCOPED_TRACE(zoomIn ? "in" : "out");
        ScriptedRandom random(Draws(zoomIn ? 0.9f : 0.1f, 0.9f, 0.1f, 0.5f, 0.5f));
        const KenBurnsPlan plan = PlanKenBurns(base, 1280, 1024, 20000, random);
        // 1 zoom draw + 15 Poisson draws + 4 positions = 20; this shows that the script was
        // consumed exactly and each value went where it was meant to.
        EXPECT_EQ(random.Used(), 20u);
        // 60 frames a second: 20000 ms * 60 / 1000 = 1200.
        EXPECT_FLOAT_EQ(plan.Frames, 1200.0f);
        // With t = 0.7, zooming in starts at 1.14 and zooming out at about 1.31, so each start
        // lies on the far side of its end zoom, 1.5 or 1.1.
        const float startZoom = zoomIn ? 0.7f / 5.0f + 1.0f : 0.7f / 3.33f + 1.1f;
        EXPECT_NEAR(plan.Start.Width, base.Width * startZoom, 0.01);
        // The last argument is the elapsed share of the motion; 1.0 applies the steps of all 1200
        // frames.
        const Placement end = KenBurnsAt(plan.Start, plan.StepX, plan.StepY, plan.StepWidth,
                                         plan.StepHeight, plan.Frames, 1.0f);
        const float endZoom = zoomIn ? 1.5f : 1.1f;
        EXPECT_NEAR(end.Width, base.Width * endZoom, 0.05);
        EXPECT_NEAR(end.Height, base.Height * endZoom, 0.05);
        // The end placement still covers the whole view: no black stripe.
        EXPECT_LE(end.X, 0.01f);
        EXPECT_LE(end.Y, 0.01f);
        EXPECT_GE(end.X + end.Width, 1280 - 0.01f);
        EXPECT_GE(end.Y + end.Height, 1024 - 0.01f);
    }
}

TEST(KenBurnsTest, FollowsTheClockAndHoldsAtTheEnd) {
    PictureLayout layout(2000, 1500, 1280, 1024, true);
    ScriptedRandom random(Draws(0.9f, 0.9f, 0.9f, 0.3f, 0.7f));
    layout.KenBurns(true, 1000, random);
    // Taken after KenBurns() because the steps count from the start placement, not from the plain
    // fill placement.
    const Placement start = layout.Current();
    layout.Advance(5000);  // the motion starts at its first drawn frame
    EXPECT_FLOAT_EQ(layout.X, start.X);
    // Half of the 1000 ms after the first call at 5000. Counting from clock zero instead would
    // already have put the motion at its end.
    layout.Advance(5500);
    const Placement half = KenBurnsAt(start, layout.StepX, layout.StepY, layout.StepWidth,
                                      layout.StepHeight, 60.0f, 0.5f);
    EXPECT_NEAR(layout.X, half.X, 0.01);
    EXPECT_NEAR(layout.Width, half.Width, 0.01);
    layout.Advance(6000);
    const Placement end = layout.Current();
    layout.Advance(60000);  // long after the end: it stays where the motion ended
    EXPECT_FLOAT_EQ(layout.X, end.X);
    EXPECT_FLOAT_EQ(layout.Width, end.Width);
    EXPECT_NEAR(end.Width, layout.BaseWidth * 1.5f, 0.05);
}

TEST(KenBurnsTest, DoesNotMoveForNoDurationOrNever) {
    for (const int duration : {0, -1}) {
        PictureLayout layout(2000, 1500, 1280, 1024, true);
        // Taken before KenBurns(), so even a start zoom applied without any movement would be
        // noticed.
        const Placement before = layout.Current();
        ScriptedRandom random({});
        layout.KenBurns(true, duration, random);
        layout.Advance(0);
        layout.Advance(100000);
        EXPECT_EQ(random.Used(), 0u) << duration;
        EXPECT_FLOAT_EQ(layout.X, before.X) << duration;
        EXPECT_FLOAT_EQ(layout.Width, before.Width) << duration;
        EXPECT_FALSE(layout.IsMoving());
    }
}

TEST(KenBurnsTest, DisablingLeavesThePictureWhereItIs) {
    PictureLayout layout(2000, 1500, 1280, 1024, true);
    ScriptedRandom random(Draws(0.1f, 0.9f, 0.9f, 0.3f, 0.7f));
    layout.KenBurns(true, 1000, random);
    layout.Advance(0);
    layout.Advance(300);
    const Placement moved = layout.Current();
    layout.KenBurns(false, 1000, random);
    // 900 is still inside the 1000 ms of the first motion, so a motion left running would change
    // the placement here.
    layout.Advance(900);
    EXPECT_FLOAT_EQ(layout.X, moved.X);
    EXPECT_FLOAT_EQ(layout.Height, moved.Height);
}

TEST(KenBurnsTest, CopiedStepsKeepSpeedAndDirection) {
    PictureLayout first(2000, 1500, 1280, 1024, true);
    ScriptedRandom random(Draws(0.9f, 0.9f, 0.1f, 0.3f, 0.7f));
    first.KenBurns(true, 2000, random);
    PictureLayout second(2000, 1500, 1280, 1024, true);
    // Makes a plan of its own, whose steps are then overwritten. The start placement stays its
    // own, so the checks compare distances travelled and not positions.
    second.KenBurns(true, 2000);
    second.StepX = first.StepX;
    second.StepY = first.StepY;
    second.StepWidth = first.StepWidth;
    second.StepHeight = first.StepHeight;
    const Placement start = second.Current();
    second.Advance(0);
    second.Advance(1000);
    // 1000 ms of the 2000 is 60 of 120 frames, hence 60 steps.
    EXPECT_NEAR(second.X - start.X, 60.0f * first.StepX, 0.01);
    EXPECT_NEAR(second.Width - start.Width, 60.0f * first.StepWidth, 0.01);
}

TEST(KenBurnsTest, SharedRandomDrawsStayBelowOne) {
    for (int i = 0; i < 1000; ++i) {
        const float u = SharedRandom().Uniform();
        ASSERT_GE(u, 0.0f);
        // A double just below 1 can round up to 1.0f when narrowed, so the bound is checked on the
        // float itself.
        ASSERT_LT(u, 1.0f);
    }
}

}  // namespace
}  // namespace Engine::Graphics::Render
