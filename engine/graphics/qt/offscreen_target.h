#pragma once
// A render target without a window: a GL 3.3 core context on an offscreen surface drawing into a
// framebuffer object of a fixed size, for tests and benchmarks. ReadPixels reads the framebuffer
// back; LoseContext destroys the context as a reparented or moved window would (the renderer
// hears it and the next MakeCurrent makes a new one). Needs a QGuiApplication; rendering thread
// only.
#include <memory>

#include "engine/graphics/qt/render_target.h"
#include "engine/graphics/renderer.h"

namespace Engine::Graphics::Render {

class OffscreenTarget : public IRenderTarget {
public:
    OffscreenTarget(int width, int height);
    ~OffscreenTarget() override;
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    bool MakeCurrent() override;
    void DoneCurrent() override;
    QOpenGLContext* Context() const override;
    unsigned Framebuffer() const override;
    int PixelWidth() const override;
    int PixelHeight() const override;
    bool IsVisible() const override;
    void Present() override;
    void SetLostHandler(LostHandler handler) override;

    // Changes the size (the framebuffer is made anew on the next MakeCurrent).
    void Resize(int width, int height);
    void SetVisible(bool visible);
    void LoseContext();
    bool ReadPixels(FrameImage& out);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Engine::Graphics::Render
