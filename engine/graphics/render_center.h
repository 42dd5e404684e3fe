#pragma once
// The process-wide owner of the one renderer: created when the host binds its window, handing out
// pictures and labels made by it, and keeping the clock and the two numbers by which the host's
// frame loop paces frames (a frame every 16 ms; a late frame restarts the schedule). The renderer
// and the pacing belong to the rendering thread; the factories and the clock may be used from any
// thread. Binding fails only by the renderer's own graphics_exception, which reaches the caller.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/singleton.h"
#include "engine/graphics/clock.h"
#include "engine/graphics/renderer.h"

namespace Engine::Graphics::Render {

class IRenderTarget;

class RenderCenter : public core::singleton<RenderCenter> {
public:
    static constexpr std::int32_t FrameInterval = 16;

    RenderCenter();
    ~RenderCenter() override;

    // Releases the previous renderer, then makes a new one for the target; its
    // core::graphics::graphics_exception reaches the caller (no renderer is current then).
    void AssignWindow(const std::shared_ptr<IRenderTarget>& target);
    // Releases the current renderer; the host calls it on the rendering thread before its window
    // and the application go.
    void ReleaseWindow();
    std::shared_ptr<IRenderer> GetRenderer() const;

    // Forwarded to the current renderer; empty pointers without one.
    std::shared_ptr<Picture> CreatePicture(const std::wstring& path, int rotation, bool fill);
    std::shared_ptr<TextLabel> CreateImageLabel(const std::shared_ptr<Bitmap>& image, int x, int y);
    std::shared_ptr<TextLabel> CreateTextLabel(const std::shared_ptr<Bitmap>& image,
                                               const std::wstring& text, int x, int y, int points,
                                               bool bold);
    std::shared_ptr<TextLabel> CreateTextBox(const std::wstring& text, const Rect& box, int points,
                                             bool bold, bool fromTop = true);
    // False when there is no renderer.
    bool CopyToImage(FrameImage& out);

    // The clock of the slideshow and of the renderers made after the call.
    void SetClock(std::shared_ptr<IClock> clock);
    std::shared_ptr<IClock> GetClock() const;
    std::uint32_t TickCount() const;

    // Frame pacing: advances NextFrameTick by one interval and returns LastFrameDelay, the
    // milliseconds to wait before drawing; 0 or less means draw now (the schedule then restarts
    // from the current tick).
    std::int32_t ScheduleFrame();
    std::uint32_t NextFrameTick() const { return nextFrameTick_; }
    std::int32_t LastFrameDelay() const { return lastFrameDelay_; }

private:
    mutable std::mutex lock_;
    std::shared_ptr<IRenderer> renderer_;
    std::shared_ptr<IClock> clock_;
    std::uint32_t nextFrameTick_ = 0;
    std::int32_t lastFrameDelay_ = 0;
};

}  // namespace Engine::Graphics::Render
