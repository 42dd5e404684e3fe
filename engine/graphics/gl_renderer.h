#pragma once
// The renderer over OpenGL 3.3 core through Qt: one context per window, owned by its render
// target. It starts its GL state on the first frame the target can take (a hidden or empty
// target pauses it), rebuilds it after the context was lost (pictures and labels upload their
// kept images again by themselves) and tells the scene to re-lay out (ResetAll) when the view
// changed size. Rendering thread only, except the factories. A context that cannot be made or
// gives no 3.3 core program is reported once through the failure handler (or, while the renderer
// is being made, thrown as core::graphics::graphics_exception to the binder) and then nothing is
// drawn.
#include <memory>

#include "engine/graphics/renderer.h"

namespace Engine::Graphics::Render {

class IClock;
class IRenderTarget;
class RenderDevice;
class SceneManager;

class OpenGLRenderer : public IRenderer {
public:
    // Tries to start at once; throws core::graphics::graphics_exception when the target is
    // visible and gives no usable context.
    OpenGLRenderer(std::shared_ptr<IRenderTarget> target, std::shared_ptr<IClock> clock,
                   std::shared_ptr<SceneManager> scenes);
    ~OpenGLRenderer() override;
    OpenGLRenderer(const OpenGLRenderer&) = delete;
    OpenGLRenderer& operator=(const OpenGLRenderer&) = delete;

    void UpdateViewport(const Rect& rect) override;
    void Render() override;
    void RequestReset() override;
    void RequestFrame() override;
    bool IsStill() const override;
    bool CopyToImage(FrameImage& out) override;
    int Width() const override;
    int Height() const override;
    bool Pause() override;
    bool Resume() override;
    bool IsPaused() const override;
    std::shared_ptr<Picture> CreatePicture(const std::wstring& path, int rotation,
                                           bool fill) override;
    std::shared_ptr<TextLabel> CreateImageLabel(const std::shared_ptr<Bitmap>& image, int x,
                                                int y) override;
    std::shared_ptr<TextLabel> CreateTextLabel(const std::shared_ptr<Bitmap>& image,
                                               const std::wstring& text, int x, int y, int points,
                                               bool bold) override;
    std::shared_ptr<TextLabel> CreateTextBox(const std::wstring& text, const Rect& box, int points,
                                             bool bold, bool fromTop = true) override;
    void LogPresentParameters() override;
    void SetFailureHandler(FailureHandler handler) override;

    // Bytes of texture uploaded per frame at most (0: no limit).
    void SetUploadBudget(std::size_t bytes);

private:
    bool InitGL();
    bool DoReset();

    std::shared_ptr<IRenderTarget> target_;
    std::shared_ptr<SceneManager> scenes_;
    std::shared_ptr<RenderDevice> device_;
    FailureHandler failureHandler_;
    bool resetRequested_ = false;
    bool shown_ = false;  // a frame was shown and nothing asked for another since
    bool paused_ = true;
    bool initFailed_ = false;
    bool viewportApplied_ = false;
    Rect viewport_;         // as the host gave it last
    Rect appliedViewport_;  // what limits drawing while viewportApplied_ is set
    int backWidth_ = 0;
    int backHeight_ = 0;
};

}  // namespace Engine::Graphics::Render
