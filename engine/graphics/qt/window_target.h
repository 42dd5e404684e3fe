#pragma once
// The render target of a host window: a GL 3.3 core context on a QWindow (OpenGL surface) that
// presents with swap interval 1. The window must outlive the target. The context is made on the
// first MakeCurrent after the window is exposed; when the window moves to another screen or is
// re-created (full-screen switch, reparenting) the old context is dropped (the renderer hears it
// while it is still current) and a new one is made. Rendering thread only.
#include <memory>

#include "engine/graphics/qt/render_target.h"

class QWindow;

namespace Engine::Graphics::Render {

class WindowTarget : public IRenderTarget {
public:
    // alpha: false for a window made by someone else whose visual has no alpha channel.
    explicit WindowTarget(QWindow* window, bool alpha = true);
    ~WindowTarget() override;
    WindowTarget(const WindowTarget&) = delete;
    WindowTarget& operator=(const WindowTarget&) = delete;

    bool MakeCurrent() override;
    void DoneCurrent() override;
    QOpenGLContext* Context() const override;
    unsigned Framebuffer() const override;
    int PixelWidth() const override;
    int PixelHeight() const override;
    bool IsVisible() const override;
    void Present() override;
    void SetLostHandler(LostHandler handler) override;
    // Drops the context now (the host calls it before re-creating the window).
    void LoseContext();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Engine::Graphics::Render
