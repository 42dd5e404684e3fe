#pragma once
// The GL context of a render target (private to the engine): OpenGL 3.3 core, 8 bits per
// channel, no depth or stencil, swap interval 1 for a window, made on demand and destroyed on
// request; its lost handler hears the destruction while the context is still alive (and current
// when the surface could take it). Rendering thread only.
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <memory>

#include "engine/graphics/qt/render_target.h"

class QScreen;
class QSurface;

namespace Engine::Graphics::Render {

// alpha: an alpha channel in the surface (a window whose visual has none takes no frames from a
// context with one).
QSurfaceFormat RenderSurfaceFormat(bool window, bool alpha = true);

class RenderContext {
public:
    RenderContext() = default;
    RenderContext(const RenderContext&) = delete;
    RenderContext& operator=(const RenderContext&) = delete;

    // Makes the context when there is none and makes it current; false when either fails.
    bool MakeCurrent(QSurface* surface, bool window, QScreen* screen, bool alpha = true);
    void DoneCurrent();
    // Destroys the context, current on the surface when one is given.
    void Drop(QSurface* surface);
    QOpenGLContext* Get() const { return context_.get(); }

    IRenderTarget::LostHandler Lost;

private:
    std::unique_ptr<QOpenGLContext> context_;
};

}  // namespace Engine::Graphics::Render
