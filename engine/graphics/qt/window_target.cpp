/*
 * Keeps a GL context for a host window in step with that window's native surface. MakeCurrent asks
 * the RenderContext for a context on the window's present screen, and Present swaps the buffers if
 * there is one. The loss of the surface, a screen change and the destructor each lead to
 * LoseContext, after which the next MakeCurrent asks again.
 */
#include "engine/graphics/qt/window_target.h"

#include <QEvent>
#include <QOpenGLContext>
#include <QPlatformSurfaceEvent>
#include <QWindow>

#include <cmath>

#include "engine/graphics/qt/render_context.h"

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
            // Qt sends this event while the native surface still exists, so lose_ has to run here
            // and now; a queued call would find the surface gone.
            lose_();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> lose_;
};

}  // namespace

// Members are destroyed in reverse order, so Watch goes before Context, and the screenChanged
// connection ends with Watch, its receiver.
struct WindowTarget::Impl {
    QWindow* Window = nullptr;
    bool Alpha = true;
    RenderContext Context;
    std::unique_ptr<SurfaceWatch> Watch;
};

WindowTarget::WindowTarget(QWindow* window, bool alpha) : impl_(std::make_unique<Impl>()) {
    impl_->Window = window;
    impl_->Alpha = alpha;
    // Surface type and format take effect when the native window is created, so a window that
    // already has one keeps what it was made with.
    if (window->handle() == nullptr) {
        window->setSurfaceType(QSurface::OpenGLSurface);
        window->setFormat(RenderSurfaceFormat(true, alpha));
    }
    impl_->Watch = std::make_unique<SurfaceWatch>([this] { LoseContext(); });
    window->installEventFilter(impl_->Watch.get());
    // A context made for one screen is made again for the next.
    QObject::connect(window, &QWindow::screenChanged, impl_->Watch.get(),
                     [this](QScreen*) { LoseContext(); });
}

WindowTarget::~WindowTarget() {
    LoseContext();
    impl_->Window->removeEventFilter(impl_->Watch.get());
}

bool WindowTarget::MakeCurrent() {
    Impl& d = *impl_;
    if (d.Window->handle() == nullptr) {
        return false;
    }
    return d.Context.MakeCurrent(d.Window, true, d.Window->screen(), d.Alpha);
}

void WindowTarget::DoneCurrent() {
    impl_->Context.DoneCurrent();
}

QOpenGLContext* WindowTarget::Context() const {
    return impl_->Context.Get();
}

unsigned WindowTarget::Framebuffer() const {
    const QOpenGLContext* context = impl_->Context.Get();
    return context != nullptr ? context->defaultFramebufferObject() : 0;
}

// Rounds to the nearest device pixel: a width of 801 at a ratio of 1.25 gives 1001.25, so 1001.
int WindowTarget::PixelWidth() const {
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
    if (QOpenGLContext* context = impl_->Context.Get()) {
        context->swapBuffers(impl_->Window);
    }
}

void WindowTarget::SetLostHandler(LostHandler handler) {
    impl_->Context.Lost = std::move(handler);
}

void WindowTarget::LoseContext() {
    Impl& d = *impl_;
    // Without a native surface there is nothing to make the context current on, so Drop gets a
    // null window.
    d.Context.Drop(d.Window->handle() != nullptr ? d.Window : nullptr);
}

}  // namespace Engine::Graphics::Render
