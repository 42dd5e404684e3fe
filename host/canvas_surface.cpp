#include "host/canvas_surface.h"

#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>

#include "engine/graphics/render_center.h"
#include "engine/graphics/renderer.h"

namespace Client {
namespace {

using Engine::Graphics::Render::IRenderTarget;
using Engine::Graphics::Render::RenderCenter;

// The render target of a canvas surface: its context and framebuffer object.
class SurfaceTarget : public IRenderTarget {
public:
    explicit SurfaceTarget(CanvasSurface* surface) : surface_(surface) {}
    ~SurfaceTarget() override { QObject::disconnect(watch_); }

    bool MakeCurrent() override {
        if (!surface_->isValid()) {
            return false;
        }
        surface_->makeCurrent();
        QOpenGLContext* context = surface_->context();
        if (context != watched_) {
            QObject::disconnect(watch_);
            watched_ = context;
            watch_ = QObject::connect(
                context, &QOpenGLContext::aboutToBeDestroyed, surface_,
                [this] {
                    surface_->makeCurrent();
                    if (lost_) {
                        lost_();
                    }
                },
                Qt::DirectConnection);
        }
        return QOpenGLContext::currentContext() == context;
    }
    // The widget keeps its context current for its own composition after a frame.
    void DoneCurrent() override {}
    QOpenGLContext* Context() const override { return surface_->context(); }
    unsigned Framebuffer() const override { return surface_->defaultFramebufferObject(); }
    int PixelWidth() const override {
        return static_cast<int>(surface_->width() * surface_->devicePixelRatioF());
    }
    int PixelHeight() const override {
        return static_cast<int>(surface_->height() * surface_->devicePixelRatioF());
    }
    // A shown widget whose context Qt has not made yet counts as hidden: the renderer waits.
    bool IsVisible() const override { return surface_->isVisible() && surface_->isValid(); }
    // The widget's window shows the frame when it composes.
    void Present() override {}
    void SetLostHandler(LostHandler handler) override { lost_ = std::move(handler); }

private:
    CanvasSurface* surface_;
    QOpenGLContext* watched_ = nullptr;
    QMetaObject::Connection watch_;
    LostHandler lost_;
};

}  // namespace

CanvasSurface::CanvasSurface(QWidget* parent) : QOpenGLWidget(parent) {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setVersion(3, 3);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);
    setFormat(format);
    setMouseTracking(true);
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
}

CanvasSurface::~CanvasSurface() = default;

std::shared_ptr<IRenderTarget> CanvasSurface::CreateTarget() {
    return std::make_shared<SurfaceTarget>(this);
}

void CanvasSurface::DrawFrame() {
    // Qt may put the compose off to the next turn of the loop when the last one was less than a
    // refresh ago; the frame asked for is then drawn by that compose.
    frameRequested_ = true;
    repaint();
}

void CanvasSurface::initializeGL() {
    blank_ = true;
}

void CanvasSurface::resizeGL(int /*w*/, int /*h*/) {
    blank_ = true;
}

void CanvasSurface::paintGL() {
    auto renderer = RenderCenter::instance()->GetRenderer();
    if (renderer && (frameRequested_ || renderer->IsPaused())) {
        frameRequested_ = false;
        renderer->Render();
        ++frames_;
        blank_ = false;
    } else if (blank_ || !renderer) {
        QOpenGLFunctions* gl = context()->functions();
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    } else {
        return;  // the last frame stays
    }
    if (OnPictureChanged) {
        OnPictureChanged();
    }
}

void CanvasSurface::mouseMoveEvent(QMouseEvent* event) {
    if (OnMouseMove) {
        OnMouseMove();
    }
    QOpenGLWidget::mouseMoveEvent(event);
}

void CanvasSurface::mouseDoubleClickEvent(QMouseEvent* event) {
    if (OnDoubleClick) {
        OnDoubleClick();
    }
    event->accept();
}

}  // namespace Client
