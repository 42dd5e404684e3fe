#pragma once
// Where a renderer draws: one GL context bound to one surface (a window, a widget or an offscreen
// buffer). The host makes one per window and binds it with RenderCenter::AssignWindow; the
// renderer calls it only on the rendering thread. A target that loses its context (reparenting,
// full-screen switch, screen change) calls the lost handler with that context still current, so
// the renderer can release its objects, and gives a new context on the next MakeCurrent.
#include <functional>

class QOpenGLContext;

namespace Engine::Graphics::Render {

class IRenderTarget {
public:
    using LostHandler = std::function<void()>;

    virtual ~IRenderTarget() = default;
    // Creates the context when needed; false when the surface cannot take one now (hidden,
    // empty) - the renderer then pauses.
    virtual bool MakeCurrent() = 0;
    virtual void DoneCurrent() = 0;
    // The current context (null before the first successful MakeCurrent).
    virtual QOpenGLContext* Context() const = 0;
    // The framebuffer the frame goes to (0 for a window's own).
    virtual unsigned Framebuffer() const = 0;
    virtual int PixelWidth() const = 0;
    virtual int PixelHeight() const = 0;
    virtual bool IsVisible() const = 0;
    // Shows the frame just drawn (swaps buffers for a window).
    virtual void Present() = 0;
    virtual void SetLostHandler(LostHandler handler) = 0;
};

}  // namespace Engine::Graphics::Render
