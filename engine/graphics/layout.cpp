/*
 * Computes where a picture sits in its view and moves it over time. PlaceInView gives the resting
 * placement, PlanKenBurns turns random draws into a start and per-frame steps, and KenBurnsAt
 * evaluates that motion at a given progress. PictureLayout joins them: Update sets the base size,
 * KenBurns plans from it, and Advance derives the placement from elapsed milliseconds, while Hold
 * shifts the start tick to leave out held time.
 */
#include "engine/graphics/layout.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <mutex>
#include <random>
#include <sstream>

#include "core/log/logger.h"

namespace Engine::Graphics::Render {

namespace {

// The lock covers both the seeding and the draw, so threads share one sequence without disturbing
// the generator's state.
class MersenneRandom : public IRandomSource {
public:
    float Uniform() override {
        std::lock_guard<std::mutex> guard(lock_);
        if (!seeded_) {
            generator_.seed(static_cast<std::uint32_t>(std::time(nullptr)));
            seeded_ = true;
        }
        // A float keeps 24 significant bits, so the highest 32-bit draws round up: 4294967295
        // becomes exactly 1.0. Such draws are thrown away to keep the result below 1.
        for (;;) {
            const float u = static_cast<float>(generator_()) * 0x1p-32f;
            if (u < 1.0f) {
                return u;
            }
        }
    }

private:
    std::mutex lock_;
    std::mt19937 generator_;
    bool seeded_ = false;
};

float Direction(IRandomSource& random) {
    return random.Uniform() > 0.5f ? 1.0f : -1.0f;
}

// A Poisson-distributed count with mean 10: uniform draws are multiplied until the product is not
// above e^-10; the count is the number of multiplications after the first draw.
int PoissonTen(IRandomSource& random) {
    const float limit = std::exp(-10.0f);
    float product = random.Uniform();
    int count = 0;
    // With draws of 0.01 the product runs 0.01, 0.0001, 0.000001 and the count is 2, as e^-10 is
    // about 0.000045. A first draw of 0 gives a count of 0.
    while (product > limit) {
        product *= random.Uniform();
        ++count;
    }
    return count;
}

// At 60 frames a second, 10000 ms are 600 frames.
float FramesOf(std::int32_t durationMs) {
    return 60.0f * static_cast<float>(durationMs) / 1000.0f;
}

}  // namespace

float FitScale(float imageWidth, float imageHeight, float targetWidth, float targetHeight,
               bool fill) {
    // An empty image gets a neutral scale instead of a division by zero.
    if (imageWidth <= 0.0f || imageHeight <= 0.0f) {
        return 1.0f;
    }
    // For 1600 x 1200 in 800 x 800 the ratios are 0.5 and 0.667: fit takes 0.5, while fill takes
    // 0.667 and lets the sides run over.
    const float rw = targetWidth / imageWidth;
    const float rh = targetHeight / imageHeight;
    const float smaller = rw <= rh ? rw : rh;
    if (!fill) {
        return smaller >= 1.0f ? 1.0f : smaller;
    }
    // In a 1920 x 1080 view, 1000 x 500 keeps its size because its height is at most 600, while
    // 1000 x 700 is scaled by 1.92.
    if (smaller >= 1.0f && (imageWidth <= 800.0f || imageHeight <= 600.0f)) {
        return 1.0f;
    }
    return rw >= rh ? rw : rh;
}

Placement PlaceInView(float imageWidth, float imageHeight, float targetWidth, float targetHeight,
                      bool fill) {
    const float scale = FitScale(imageWidth, imageHeight, targetWidth, targetHeight, fill);
    Placement p;
    p.Width = scale * imageWidth;
    p.Height = scale * imageHeight;
    // Negative when the picture is wider than the view, which crops both sides equally.
    p.X = (targetWidth - p.Width) * 0.5f;
    p.Y = (targetHeight - p.Height) * 0.5f;
    return p;
}

int CenterOffset(int outer, int inner) {
    // Widened so that the subtraction cannot overflow an int; an outer of 10 and an inner of 15
    // give -2.
    return static_cast<int>((static_cast<long long>(outer) - inner) / 2);
}

int RotationQuarterTurns(int degrees) {
    switch (degrees) {
        case 90:
            return 1;
        case 180:
        case -180:
            return 2;
        case -90:
            return 3;
        default:
            return 0;
    }
}

IRandomSource& SharedRandom() {
    static MersenneRandom random;
    return random;
}

KenBurnsPlan PlanKenBurns(const Placement& base, float targetWidth, float targetHeight,
                          int durationMs, IRandomSource& random) {
    KenBurnsPlan plan;
    plan.Start = base;
    // Returns before any draw is used and before the divisions by the frame count, which would be
    // 0.
    if (durationMs <= 0) {
        return plan;
    }
    plan.Frames = FramesOf(durationMs);
    const float frames = plan.Frames;
    const float d = Direction(random);
    const float t = static_cast<float>(PoissonTen(random)) / 20.0f;
    // A Poisson count of 10 makes t 0.5, so the start zoom is 1.1 when growing and about 1.25 when
    // shrinking.
    const float zoom = d > 0.0f ? t / 5.0f + 1.0f : t / 3.33f + 1.1f;

    Placement& start = plan.Start;
    start.Width = base.Width * zoom;
    start.Height = base.Height * zoom;
    start.X = (targetWidth - start.Width) * 0.5f;
    start.Y = (targetHeight - start.Height) * 0.5f;

    // The distance from the start zoom to a fixed end zoom, 1.5 for growing and 1.1 for shrinking;
    // the draw changes where the motion begins, not the size it ends at.
    const float q = d > 0.0f ? 1.5f - zoom : zoom - 1.1f;
    plan.StepWidth = base.Width * q * d / frames;
    plan.StepHeight = base.Height * q * d / frames;
    const float endWidth = start.Width + frames * plan.StepWidth;
    const float endHeight = start.Height + frames * plan.StepHeight;

    const float px = Direction(random);
    const float py = Direction(random);
    // hx is the centred X at the end size, and the pan moves it by at most its own amount. With an
    // end width of 1100 in a view of 1000, hx is -50 and endX lies between -100 and 0, so no gap
    // opens at either side.
    const float hx = (targetWidth - endWidth) * 0.5f;
    const float endX = hx + random.Uniform() * hx * px;
    plan.StepX = (endX - start.X) / frames;
    const float hy = (targetHeight - endHeight) * 0.5f;
    const float endY = hy + random.Uniform() * hy * py;
    plan.StepY = (endY - start.Y) / frames;
    return plan;
}

Placement KenBurnsAt(const Placement& start, float stepX, float stepY, float stepWidth,
                     float stepHeight, float frames, float progress) {
    const float run = std::clamp(progress, 0.0f, 1.0f) * frames;
    return {start.X + run * stepX, start.Y + run * stepY, start.Width + run * stepWidth,
            start.Height + run * stepHeight};
}

PictureLayout::PictureLayout(float imageWidth, float imageHeight, float targetWidth,
                             float targetHeight, bool fill)
    : ImageWidth(imageWidth),
      ImageHeight(imageHeight),
      IsPortrait(imageHeight > imageWidth ? 1 : 0),
      Fill(fill),
      TargetWidth(targetWidth),
      TargetHeight(targetHeight),
      Width(imageWidth),
      Height(imageHeight),
      BaseWidth(imageWidth),
      BaseHeight(imageHeight) {
    // Named with its class because a constructor does not reach an override in a derived class.
    PictureLayout::Update();
}

void PictureLayout::Update() {
    IsPortrait = ImageHeight > ImageWidth ? 1 : 0;
    const Placement p = PlaceInView(ImageWidth, ImageHeight, TargetWidth, TargetHeight, Fill);
    // The base size is kept apart from Width and Height, which the motion changes, so that a later
    // KenBurns starts from the unzoomed size.
    Width = BaseWidth = p.Width;
    Height = BaseHeight = p.Height;
    X = p.X;
    Y = p.Y;
    start_ = p;
}

void PictureLayout::KenBurns(bool enable, int durationMs) {
    KenBurns(enable, durationMs, SharedRandom());
}

void PictureLayout::KenBurns(bool enable, int durationMs, IRandomSource& random) {
    KenBurnsEnabled = enable;
    Duration = durationMs;
    if (!IsMoving()) {
        return;
    }
    // Centred afresh from the base size, as X and Y may still hold the place an earlier motion
    // left.
    const Placement base{(TargetWidth - BaseWidth) * 0.5f, (TargetHeight - BaseHeight) * 0.5f,
                         BaseWidth, BaseHeight};
    const KenBurnsPlan plan = PlanKenBurns(base, TargetWidth, TargetHeight, durationMs, random);
    start_ = plan.Start;
    X = plan.Start.X;
    Y = plan.Start.Y;
    Width = plan.Start.Width;
    Height = plan.Start.Height;
    StepX = plan.StepX;
    StepY = plan.StepY;
    StepWidth = plan.StepWidth;
    StepHeight = plan.StepHeight;
    // No tick is known here, so the next Advance that is not held supplies the start of the
    // motion.
    started_ = false;

    std::wostringstream line;
    line << L"Ken Burns: [posX=" << X << L", posY=" << Y << L"] [aX=" << StepX << L", aY=" << StepY
         << L"] [asX=" << StepWidth << L", asY=" << StepHeight << L"] [scaledWidth=" << Width
         << L", scaledHeight=" << Height << L"].";
    core::log::write(4, line.str());
}

void PictureLayout::Hold(bool held, std::uint32_t tick) {
    if (held == held_) {
        return;
    }
    held_ = held;
    if (held) {
        heldAt_ = tick;
    } else if (started_) {
        // Moves the start by the time held: started at 1000, held at 3000 and released at 8000,
        // the start becomes 6000, so tick 9000 counts as 3000 ms of motion. A motion not yet
        // started has no start to move.
        startTick_ += tick - heldAt_;
    }
}

void PictureLayout::Advance(std::uint32_t tick) {
    if (!IsMoving() || held_) {
        return;
    }
    if (!started_) {
        started_ = true;
        startTick_ = tick;
    }
    // The unsigned subtraction stays right when the tick counter wraps between the two values.
    const float progress = static_cast<float>(tick - startTick_) / static_cast<float>(Duration);
    // Computed from the start placement instead of adding to the last one, so late or skipped
    // frames neither slow the motion nor build up error.
    const Placement p =
        KenBurnsAt(start_, StepX, StepY, StepWidth, StepHeight, FramesOf(Duration), progress);
    X = p.X;
    Y = p.Y;
    Width = p.Width;
    Height = p.Height;
}

}  // namespace Engine::Graphics::Render
