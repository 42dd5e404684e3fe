#pragma once
// Placement of pictures in their view, as plain arithmetic so that it is testable without a
// renderer: fit or fill scaling, signed centring (a picture larger than its view is centred and
// cropped) and the pan and zoom, planned from random draws and then followed by time: the motion
// runs from its start placement to its end placement over its duration, clamped at the end, and
// does not run for a duration of 0 or less ("never"). A PictureLayout belongs to its picture's
// rendering thread; the process-wide random source is locked and may be used from any thread.
#include <cstdint>

namespace Engine::Graphics::Render {

// A picture's position and size in its view, in pixels.
struct Placement {
    float X = 0.0f;
    float Y = 0.0f;
    float Width = 0.0f;
    float Height = 0.0f;
};

// The scale of an image in its view: fit never enlarges; fill keeps a small image (not larger
// than the view, and at most 800 wide or 600 high) at its size and otherwise covers the view.
float FitScale(float imageWidth, float imageHeight, float targetWidth, float targetHeight,
               bool fill);
// The image scaled by FitScale and centred in the view.
Placement PlaceInView(float imageWidth, float imageHeight, float targetWidth, float targetHeight,
                      bool fill);
// The offset that centres inner in outer, signed: (outer - inner) / 2 rounded toward zero.
int CenterOffset(int outer, int inner);
// Quarter turns clockwise for a rotation in degrees: 90 -> 1, 180 or -180 -> 2, -90 -> 3, any
// other value (270 included) -> 0.
int RotationQuarterTurns(int degrees);

// Uniform draws in [0, 1) for the pan and zoom.
class IRandomSource {
public:
    virtual ~IRandomSource() = default;
    virtual float Uniform() = 0;
};

// The one Mersenne twister of the process, seeded with the time in seconds on first use.
IRandomSource& SharedRandom();

// The pan and zoom: the start placement and the change per frame at 60 frames a second over
// Frames frames; the end placement is start + Frames x step.
struct KenBurnsPlan {
    Placement Start;
    float StepX = 0.0f;
    float StepY = 0.0f;
    float StepWidth = 0.0f;
    float StepHeight = 0.0f;
    float Frames = 0.0f;
};

// Plans the motion of a picture whose own placement is base; draws, in this order, the zoom
// direction, the Poisson draws of the start zoom, the two pan directions, end X and end Y.
KenBurnsPlan PlanKenBurns(const Placement& base, float targetWidth, float targetHeight,
                          int durationMs, IRandomSource& random);
// The placement at progress 0..1 (clamped) of the motion from start by steps over frames.
Placement KenBurnsAt(const Placement& start, float stepX, float stepY, float stepWidth,
                     float stepHeight, float frames, float progress);

// Something placed in the view that is laid out again when the view changes.
class Layout {
public:
    virtual ~Layout() = default;
    virtual void Update() {}
};

// A picture's scaling, centring and pan and zoom; its rendering thread only.
class PictureLayout : public Layout {
public:
    PictureLayout(float imageWidth, float imageHeight, float targetWidth, float targetHeight,
                  bool fill);

    // Scales and centres the image in the view (Width, Height, X, Y and the base size).
    void Update() override;
    // Starts (enable and a duration above 0) or stops the motion; stopping leaves the picture
    // where it is.
    void KenBurns(bool enable, int durationMs);
    void KenBurns(bool enable, int durationMs, IRandomSource& random);
    // Moves the placement to its state at tick; the first call after KenBurns starts the motion.
    void Advance(std::uint32_t tick);
    bool IsMoving() const { return KenBurnsEnabled && Duration > 0; }
    // Holds the motion where it is from tick on, or lets it go on from there (the time held does
    // not count); holding again or releasing again changes nothing.
    void Hold(bool held, std::uint32_t tick);
    // No motion, or a held one: the next frames draw the picture in the same place.
    bool IsStill() const { return !IsMoving() || held_; }
    Placement Current() const { return {X, Y, Width, Height}; }

    float ImageWidth;
    float ImageHeight;
    std::int32_t IsPortrait;
    bool Fill;
    float TargetWidth;
    float TargetHeight;
    float Width;
    float Height;
    float BaseWidth;
    float BaseHeight;
    float X = 0.0f;
    float Y = 0.0f;
    float StepX = 0.0f;
    float StepY = 0.0f;
    float StepWidth = 0.0f;
    float StepHeight = 0.0f;
    bool KenBurnsEnabled = false;
    std::int32_t Duration = 0;

private:
    Placement start_;
    bool started_ = false;
    std::uint32_t startTick_ = 0;
    bool held_ = false;
    std::uint32_t heldAt_ = 0;
};

}  // namespace Engine::Graphics::Render
