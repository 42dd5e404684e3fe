/*
 * Drives the frames of one render target, tying its GL context to a RenderDevice and a
 * SceneManager. Render makes the context current, sets the device up through InitGL when it is not
 * ready, takes over a changed size through DoReset, and then lets the scenes draw between
 * BeginFrame and EndFrame before presenting. A lost or replaced context is reported to the device,
 * and a later Render starts it again. The pictures and labels made here are handed that same
 * device.
 */
#include "engine/graphics/gl_renderer.h"

#include <QOpenGLContext>

#include "core/exceptions.h"
#include "core/format.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "engine/graphics/bitmap.h"
#include "engine/graphics/layout.h"
#include "engine/graphics/picture.h"
#include "engine/graphics/qt/render_device.h"
#include "engine/graphics/qt/render_target.h"
#include "engine/graphics/scene_manager.h"
#include "engine/graphics/text_label.h"

namespace Engine::Graphics::Render {

namespace {

const char* const kSupportPage = "https://www.lumivale.com/support";
constexpr int kLoaderThreads = 1;

std::string CreationFailure(const std::string& detail) {
    return "OpenGL Device Creation Failed. " + detail +
           "For details, please see our support page at: " + kSupportPage;
}

}  // namespace

OpenGLRenderer::OpenGLRenderer(std::shared_ptr<IRenderTarget> target, std::shared_ptr<IClock> clock,
                               std::shared_ptr<SceneManager> scenes)
    : target_(std::move(target)),
      scenes_(std::move(scenes)),
      device_(std::make_shared<RenderDevice>(std::move(clock), kLoaderThreads)) {
    // Reads the member, since the parameter has been moved from. The size is set before InitGL so
    // that CreateTextLabel has a view size to work with even while the target is hidden and InitGL
    // does nothing.
    device_->SetViewSize(target_->PixelWidth(), target_->PixelHeight());
    // A decoded picture is a change of the scene: a loop that sleeps on a still or paused scene
    // wakes and draws it.
    device_->SetDecodedHandler([scenes = std::weak_ptr<SceneManager>(scenes_)] {
        // The handler holds the scenes weakly, so the device storing it does not keep them alive;
        // once they are gone, a finished decode is ignored.
        if (const auto owner = scenes.lock()) {
            owner->Invalidate();
        }
    });
    // A weak pointer, so the target does not keep the device alive through the handler. This
    // matters when InitGL throws below: the destructor then never runs, and the handler stays in
    // the target.
    std::weak_ptr<RenderDevice> weak = device_;
    target_->SetLostHandler([weak] {
        if (auto device = weak.lock()) {
            core::log::write(4, L"OpenGLRenderer: the GL context is lost.");
            device->ContextLost();
        }
    });
    // A false result is ignored, because Render tries again. An exception leaves the constructor
    // and reaches whoever creates the renderer, unlike one thrown during Render, which is caught
    // there.
    InitGL();
}

OpenGLRenderer::~OpenGLRenderer() {
    // Cleared first, so that a loss signalled during the teardown below no longer calls into the
    // device.
    target_->SetLostHandler({});
    // The order matters: the target's context is compared only after it was made current, and the
    // device is told only when that context is its own.
    if (device_->IsReady() && target_->MakeCurrent() && target_->Context() == device_->Context()) {
        device_->ContextLost();
        target_->DoneCurrent();
    }
}

// Returns false when there is nothing to draw on yet (a hidden or empty target) and throws when a
// context or the device cannot be created. Render relies on the difference: it tries again after
// the first and gives up after the second.
bool OpenGLRenderer::InitGL() {
    if (!target_->IsVisible()) {
        return false;
    }
    const int width = target_->PixelWidth();
    const int height = target_->PixelHeight();
    if (width <= 0 || height <= 0) {
        core::log::write(1,
                         L"OpenGLRenderer::InitGL(): Unable to create a GL context -- Window "
                         L"Rectangle is empty.");
        return false;
    }
    const bool current = target_->MakeCurrent();
    core::log::write(4, core::format(L"OpenGLRenderer::InitGL(): CreateContext(): %s.",
                                     current ? L"TRUE" : L"FALSE"));
    if (!current) {
        throw core::graphics::graphics_exception(CreationFailure(""));
    }
    unsigned code = 0;
    if (!device_->Initialize(target_->Context(), code)) {
        std::string hex = core::hex_code(code);
        throw core::graphics::graphics_exception(
            CreationFailure("Error Code: " + hex.substr(2) + ". "));
    }
    // Recorded only once the device is up. The DoReset that follows in the same Render then finds
    // the size unchanged and does not reset the scenes again.
    backWidth_ = width;
    backHeight_ = height;
    device_->SetViewSize(width, height);
    LogPresentParameters();
    return true;
}

// Decides by comparing sizes, not by the request flag: going from 800 x 600 to 1024 x 768 resets
// the scenes, while a request at an unchanged size only has its flag cleared. False means the
// target is empty and the frame is to be skipped.
bool OpenGLRenderer::DoReset() {
    resetRequested_ = false;
    const int width = target_->PixelWidth();
    const int height = target_->PixelHeight();
    if (width <= 0 || height <= 0) {
        return false;
    }
    if (width == backWidth_ && height == backHeight_) {
        return true;
    }
    core::log::write(4, L"GL: DoReset started.");
    scenes_->ResetAll();
    backWidth_ = width;
    backHeight_ = height;
    device_->SetViewSize(width, height);
    // Until the host sets it again, the whole view is drawn.
    viewportApplied_ = false;
    LogPresentParameters();
    return true;
}

void OpenGLRenderer::Render() {
    // A creation failure is final: it is caught below once, and from then on each call ends here,
    // so the failure handler is not called again.
    if (initFailed_) {
        return;
    }
    if (device_->IsReady()) {
        if (!target_->MakeCurrent()) {
            core::log::write(2, L"No GL context available.");
            return;
        }
        if (target_->Context() != device_->Context()) {
            // The target replaced its context without telling: start again on the new one.
            device_->ContextLost();
        }
    }
    // Tested again instead of in an else branch, because the block above may just have given up
    // the context; the device is then set up and the frame drawn in the same call.
    if (!device_->IsReady()) {
        try {
            if (!InitGL()) {
                core::log::write(1, L"OpenGLRenderer::Render(), InitGL FAILED.");
                // Pausing does not stop Render, which never tests paused_ before drawing, so the
                // next call tries InitGL again. The renderer stays paused until Resume is called.
                Pause();
                return;
            }
        } catch (const core::graphics::graphics_exception& e) {
            // Set before the handler runs, so a Render called from within the handler returns at
            // once.
            initFailed_ = true;
            const std::wstring text = core::utf8_to_wide(e.what());
            core::log::write(1, text);
            if (failureHandler_) {
                failureHandler_(text);
            }
            return;
        }
    }
    if (!DoReset()) {
        return;
    }
    // Set before the scenes draw, so that a RequestFrame or UpdateViewport made while drawing
    // clears it again and gets its frame.
    shown_ = true;
    // A paused renderer draws single frames: each shows its pictures whole, as no next frame
    // comes to finish an upload.
    device_->BeginFrame(target_->Framebuffer(), backWidth_, backHeight_,
                        viewportApplied_ ? &appliedViewport_ : nullptr, paused_);
    scenes_->RenderAll();
    device_->EndFrame();
    target_->Present();
}

void OpenGLRenderer::UpdateViewport(const Rect& rect) {
    viewport_ = rect;
    if (!device_->IsReady()) {
        core::log::write(4, L"Cannot update the viewport. No GL context available.");
        return;
    }
    // An all-zero rectangle leaves the applied viewport in force: after 0, 0, 640, 480 it still
    // draws to that area.
    if (rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0) {
        return;
    }
    appliedViewport_ = rect;
    viewportApplied_ = true;
    shown_ = false;
}

void OpenGLRenderer::RequestReset() {
    // Keeps IsStill false until the next DoReset, so a loop that sleeps on a still scene comes
    // round to Render.
    resetRequested_ = true;
}

void OpenGLRenderer::RequestFrame() {
    shown_ = false;
}

// True when another Render would show nothing new: a frame was drawn, nothing was requested since,
// the device is ready and the scenes are still. The size comparison also catches a resize that
// nobody announced with RequestReset.
bool OpenGLRenderer::IsStill() const {
    return shown_ && !resetRequested_ && device_->IsReady() &&
           target_->PixelWidth() == backWidth_ && target_->PixelHeight() == backHeight_ &&
           scenes_->IsStill();
}

bool OpenGLRenderer::CopyToImage(FrameImage& out) {
    if (!device_->IsReady() || !target_->MakeCurrent()) {
        return false;
    }
    // Reads at the size recorded by the last InitGL or DoReset, which is the size the last frame
    // was drawn with, not the target's present one.
    return device_->ReadPixels(target_->Framebuffer(), backWidth_, backHeight_, out);
}

int OpenGLRenderer::Width() const {
    return target_->PixelWidth();
}

int OpenGLRenderer::Height() const {
    return target_->PixelHeight();
}

bool OpenGLRenderer::Pause() {
    core::log::write(4, L"OpenGLRenderer::Pause().");
    paused_ = true;
    return true;
}

bool OpenGLRenderer::Resume() {
    core::log::write(4, L"OpenGLRenderer::Resume().");
    paused_ = false;
    return true;
}

bool OpenGLRenderer::IsPaused() const {
    return paused_;
}

std::shared_ptr<Picture> OpenGLRenderer::CreatePicture(const std::wstring& path, int rotation,
                                                       bool fill) {
    // The caller gets null both for an empty path and for a failed construction, but only the
    // latter is logged. A picture that reports IsEmpty is still returned.
    if (path.empty()) {
        return {};
    }
    try {
        auto picture = std::make_shared<Picture>(device_, path, rotation, fill);
        core::log::write(
            4, core::format(L"OpenGLRenderer::CreatePicture SUCCEEDED(%s) (Empty: %d).", path,
                            picture->IsEmpty() ? 1 : 0));
        return picture;
    } catch (const core::core_exception& e) {
        core::log::write(
            1, core::format(L"OpenGLRenderer::CreatePicture FAILED(%s): %s.", path, e.what()));
        return {};
    }
}

std::shared_ptr<TextLabel> OpenGLRenderer::CreateImageLabel(const std::shared_ptr<Bitmap>& image,
                                                            int x, int y) {
    const int width = image ? image->Width() : 0;
    const int height = image ? image->Height() : 0;
    return std::make_shared<TextLabel>(device_, L"", image, x, y, width, height, 24, true);
}

std::shared_ptr<TextLabel> OpenGLRenderer::CreateTextLabel(const std::shared_ptr<Bitmap>& image,
                                                           const std::wstring& text, int x, int y,
                                                           int points, bool bold) {
    const auto [viewWidth, viewHeight] = device_->ViewSize();
    // Without an image to give the label its size, it gets the whole view, and x and y are passed
    // on as they are, -1 included.
    if (!image || image->IsNull()) {
        return std::make_shared<TextLabel>(device_, text, image, x, y, viewWidth, viewHeight,
                                           points, bold);
    }
    const int width = image->Width();
    const int height = image->Height();
    // On either axis -1 asks for centring, so it cannot serve as a real position: x = -1 with y =
    // 10 centres the label across the view and puts its top at 10. The view size is the one at
    // creation.
    const int left = x == -1 ? CenterOffset(viewWidth, width) : x;
    const int top = y == -1 ? CenterOffset(viewHeight, height) : y;
    return std::make_shared<TextLabel>(device_, text, image, left, top, width, height, points,
                                       bold);
}

std::shared_ptr<TextLabel> OpenGLRenderer::CreateTextBox(const std::wstring& text, const Rect& box,
                                                         int points, bool bold, bool fromTop) {
    // Right and bottom lie just past the box: left 10 and right 110 give a width of 100.
    return std::make_shared<TextLabel>(device_, text, nullptr, box.left, box.top,
                                       box.right - box.left, box.bottom - box.top, points, bold,
                                       fromTop ? TextLabel::Fit::Box : TextLabel::Fit::BoxMiddle);
}

void OpenGLRenderer::LogPresentParameters() {
    const QOpenGLContext* context = device_->Context();
    // With no context a default format is logged, in which Qt reports unset colour sizes as -1.
    const QSurfaceFormat format = context ? context->format() : QSurfaceFormat();
    core::log::write(4, L"GL: Initialization parameters [BEGIN]:");
    core::log::write(4, core::format(L"GL: BackBufferWidth: %u", backWidth_));
    core::log::write(4, core::format(L"GL: BackBufferHeight: %u", backHeight_));
    core::log::write(
        4, core::format(L"GL: Version: %d.%d", format.majorVersion(), format.minorVersion()));
    core::log::write(4, core::format(L"GL: RedBits: %d, GreenBits: %d, BlueBits: %d, AlphaBits: %d",
                                     format.redBufferSize(), format.greenBufferSize(),
                                     format.blueBufferSize(), format.alphaBufferSize()));
    core::log::write(4, core::format(L"GL: SwapInterval: %d", format.swapInterval()));
    core::log::write(4, core::format(L"GL: MaxTextureSize: %d", device_->MaxTextureSize()));
    core::log::write(4, L"GL: Initialization parameters [END]");
}

void OpenGLRenderer::SetFailureHandler(FailureHandler handler) {
    // Set it before the first Render, since a creation failure is reported only once. One in the
    // constructor comes too early for any handler.
    failureHandler_ = std::move(handler);
}

void OpenGLRenderer::SetUploadBudget(std::size_t bytes) {
    device_->SetUploadBudget(bytes);
}

}  // namespace Engine::Graphics::Render
