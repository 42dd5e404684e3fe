/*
 * Keeps an OpenGL context for a window, created by the first MakeCurrent that finds a native
 * surface. Loss of that surface, a screen change and destruction all end in LoseContext, after
 * which the next MakeCurrent builds a new context. In between, Context returns null and
 * DoneCurrent and Present do nothing.
 */
#include "engine/graphics/window_target.h"

#include <QEvent>
#include <QOpenGLContext>
#include <QPlatformSurfaceEvent>
#include <QWindow>

#include <cmath>

#include "engine/graphics/surface_format.h"

namespace Engine::Graphics::Render {

namespace {

// Drops the context before the window's native surface goes (full-screen switch, reparenting).
class SurfaceWatch : public QObject {
public:
    explicit SurfaceWatch(std::function<void()> lose) : lose_(std::move(lose)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PlatformSurface &&
            static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
            // Runs before the event is passed on, while the native surface still exists and the
            // context can be made current on it.
            lose_();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> lose_;
};

}  // namespace

struct WindowTarget::Impl {
    QWindow* Window = nullptr;
    std::unique_ptr<QOpenGLContext> Context;
    std::unique_ptr<SurfaceWatch> Watch;
    LostHandler Lost;
};

WindowTarget::WindowTarget(QWindow* window) : impl_(std::make_unique<Impl>()) {
    impl_->Window = window;
    // Surface type and format take effect when the native window is created, so a window that
    // already has one keeps its own.
    if (window->handle() == nullptr) {
        window->setSurfaceType(QSurface::OpenGLSurface);
        window->setFormat(RenderSurfaceFormat(true));
    }
    // The watch is also the context object of the connection below, so destroying it disconnects
    // the screenChanged handler that captures this.
    impl_->Watch = std::make_unique<SurfaceWatch>([this] { LoseContext(); });
    window->installEventFilter(impl_->Watch.get());
    // A context made for one screen is made again for the next.
    QObject::connect(window, &QWindow::screenChanged, impl_->Watch.get(),
                     [this](QScreen*) { LoseContext(); });
}

WindowTarget::~WindowTarget() {
    LoseContext();
    // The window is used here, so it must outlive this object.
    impl_->Window->removeEventFilter(impl_->Watch.get());
}

bool WindowTarget::MakeCurrent() {
    Impl& d = *impl_;
    if (d.Window->handle() == nullptr) {
        return false;
    }
    if (!d.Context) {
        auto context = std::make_unique<QOpenGLContext>();
        context->setFormat(RenderSurfaceFormat(true));
        context->setScreen(d.Window->screen());
        if (!context->create()) {
            return false;
        }
        // Lost is looked up when the context goes, so a handler set or replaced after creation is
        // the one called.
        WatchContext(*context, [this] {
            if (impl_->Lost) {
                impl_->Lost();
            }
        });
        // Stored only once create has succeeded; after a failure the next call tries again from
        // the start.
        d.Context = std::move(context);
    }
    return d.Context->makeCurrent(d.Window);
}

void WindowTarget::DoneCurrent() {
    if (impl_->Context) {
        impl_->Context->doneCurrent();
    }
}

QOpenGLContext* WindowTarget::Context() const {
    return impl_->Context.get();
}

unsigned WindowTarget::Framebuffer() const {
    return impl_->Context ? impl_->Context->defaultFramebufferObject() : 0;
}

int WindowTarget::PixelWidth() const {
    // Logical size times pixel ratio, rounded to nearest: 101 at a ratio of 1.5 gives 151.5, so
    // 152.
    return static_cast<int>(
        std::lround(impl_->Window->width() * impl_->Window->devicePixelRatio()));
}

int WindowTarget::PixelHeight() const {
    return static_cast<int>(
        std::lround(impl_->Window->height() * impl_->Window->devicePixelRatio()));
}

bool WindowTarget::IsVisible() const {
    return impl_->Window->isVisible();
}

void WindowTarget::Present() {
    if (impl_->Context) {
        impl_->Context->swapBuffers(impl_->Window);
    }
}

void WindowTarget::SetLostHandler(LostHandler handler) {
    impl_->Lost = std::move(handler);
}

void WindowTarget::LoseContext() {
    Impl& d = *impl_;
    if (!d.Context) {
        return;
    }
    // Without a native surface there is nothing to make current on, but the context is destroyed
    // all the same.
    if (d.Window->handle() != nullptr) {
        d.Context->makeCurrent(d.Window);
    }
    // Destroying the context tells the renderer (aboutToBeDestroyed) while it is still current.
    d.Context.reset();
}

}  // namespace Engine::Graphics::Render
