#include "engine/graphics/render_center.h"

#include "core/log/logger.h"
#include "engine/graphics/gl_renderer.h"
#include "engine/graphics/qt/render_target.h"
#include "engine/graphics/scene_manager.h"

namespace Engine::Graphics::Render {

RenderCenter::RenderCenter() : clock_(std::make_shared<SystemClock>()) {
    nextFrameTick_ = clock_->TickCount();
}

RenderCenter::~RenderCenter() {
    // The host releases the renderer before its window and the application go, so a renderer
    // still here is met at the process's end after an exit from inside the event loop (the
    // display gone): Qt's own state may be gone already, so no GL call is made. Its GL objects
    // are kept unfreed until the process ends.
    if (renderer_) {
        static auto* const kept = new std::shared_ptr<IRenderer>();
        *kept = std::move(renderer_);
    }
}

void RenderCenter::AssignWindow(const std::shared_ptr<IRenderTarget>& target) {
    core::log::write(4, L"RenderCenter, AssignWindow [BEGIN]");
    // The previous renderer goes first: it may share the target, whose context it releases.
    ReleaseWindow();
    auto renderer = std::make_shared<OpenGLRenderer>(target, GetClock(), SceneManager::instance());
    {
        std::lock_guard<std::mutex> guard(lock_);
        renderer_ = std::move(renderer);
    }
    // What the scenes made went with the previous renderer: the next frame makes it again.
    SceneManager::instance()->ResetAll();
    core::log::write(4, L"RenderCenter, AssignWindow [END]");
}

void RenderCenter::ReleaseWindow() {
    std::shared_ptr<IRenderer> previous;
    std::lock_guard<std::mutex> guard(lock_);
    previous.swap(renderer_);
}

std::shared_ptr<IRenderer> RenderCenter::GetRenderer() const {
    std::lock_guard<std::mutex> guard(lock_);
    return renderer_;
}

std::shared_ptr<Picture> RenderCenter::CreatePicture(const std::wstring& path, int rotation,
                                                     bool fill) {
    const auto renderer = GetRenderer();
    return renderer ? renderer->CreatePicture(path, rotation, fill) : nullptr;
}

std::shared_ptr<TextLabel> RenderCenter::CreateImageLabel(const std::shared_ptr<Bitmap>& image,
                                                          int x, int y) {
    const auto renderer = GetRenderer();
    return renderer ? renderer->CreateImageLabel(image, x, y) : nullptr;
}

std::shared_ptr<TextLabel> RenderCenter::CreateTextLabel(const std::shared_ptr<Bitmap>& image,
                                                         const std::wstring& text, int x, int y,
                                                         int points, bool bold) {
    const auto renderer = GetRenderer();
    return renderer ? renderer->CreateTextLabel(image, text, x, y, points, bold) : nullptr;
}

std::shared_ptr<TextLabel> RenderCenter::CreateTextBox(const std::wstring& text, const Rect& box,
                                                       int points, bool bold, bool fromTop) {
    const auto renderer = GetRenderer();
    return renderer ? renderer->CreateTextBox(text, box, points, bold, fromTop) : nullptr;
}

bool RenderCenter::CopyToImage(FrameImage& out) {
    const auto renderer = GetRenderer();
    return renderer && renderer->CopyToImage(out);
}

void RenderCenter::SetClock(std::shared_ptr<IClock> clock) {
    std::lock_guard<std::mutex> guard(lock_);
    clock_ = clock ? std::move(clock) : std::make_shared<SystemClock>();
    nextFrameTick_ = clock_->TickCount();
}

std::shared_ptr<IClock> RenderCenter::GetClock() const {
    std::lock_guard<std::mutex> guard(lock_);
    return clock_;
}

std::uint32_t RenderCenter::TickCount() const {
    return GetClock()->TickCount();
}

std::int32_t RenderCenter::ScheduleFrame() {
    const std::uint32_t now = TickCount();
    nextFrameTick_ += FrameInterval;
    lastFrameDelay_ = static_cast<std::int32_t>(nextFrameTick_ - now);
    if (lastFrameDelay_ <= 0) {
        nextFrameTick_ = now;
    }
    return lastFrameDelay_;
}

}  // namespace Engine::Graphics::Render
