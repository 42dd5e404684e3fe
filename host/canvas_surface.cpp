#include "host/canvas_surface.h"

#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QShowEvent>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/graphics/qt/offscreen_target.h"
#include "engine/graphics/render_center.h"
#include "engine/graphics/renderer.h"

namespace Client {

using Engine::Graphics::Render::IRenderTarget;
using Engine::Graphics::Render::OffscreenTarget;
using Engine::Graphics::Render::RenderCenter;

// The surface's render target: an offscreen context and framebuffer that follow the widget's pixel
// size, and the read-back of each frame into the widget's frame image. Detach (the widget's end)
// drops the context and refuses every later frame.
class CanvasSurface::Target : public IRenderTarget {
public:
    explicit Target(CanvasSurface* surface)
        : surface_(surface), frames_(std::make_unique<OffscreenTarget>(1, 1)) {}

    bool MakeCurrent() override {
        if (surface_.isNull() || !frames_) {
            return false;
        }
        const QSize size = surface_->PixelSize();
        if (size.isEmpty()) {
            return false;
        }
        frames_->Resize(size.width(), size.height());
        return frames_->MakeCurrent();
    }
    void DoneCurrent() override {
        if (frames_) {
            frames_->DoneCurrent();
        }
    }
    QOpenGLContext* Context() const override { return frames_ ? frames_->Context() : nullptr; }
    unsigned Framebuffer() const override { return frames_ ? frames_->Framebuffer() : 0; }
    int PixelWidth() const override {
        return surface_.isNull() ? 0 : surface_->PixelSize().width();
    }
    int PixelHeight() const override {
        return surface_.isNull() ? 0 : surface_->PixelSize().height();
    }
    bool IsVisible() const override { return !surface_.isNull() && surface_->isVisible(); }
    // Reads the frame back into the widget's frame image (top row first).
    void Present() override {
        QOpenGLContext* context = Context();
        if (context == nullptr || surface_.isNull()) {
            return;
        }
        const int width = frames_->PixelWidth();
        const int height = frames_->PixelHeight();
        QImage& image = surface_->frame_;
        if (image.size() != QSize(width, height) || image.format() != QImage::Format_RGB32) {
            image = QImage(width, height, QImage::Format_RGB32);
        }
        if (image.isNull()) {
            return;
        }
        QOpenGLExtraFunctions* gl = context->extraFunctions();
        gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, frames_->Framebuffer());
        gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gl->glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(image.bytesPerLine() / 4));
        // 0xAARRGGBB in the machine's byte order: the image's own pixels.
        gl->glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, image.bits());
        gl->glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        // GL's rows run bottom to top.
        const auto rowBytes = static_cast<std::size_t>(image.bytesPerLine());
        row_.resize(rowBytes);
        for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
            std::memcpy(row_.data(), image.scanLine(top), rowBytes);
            std::memcpy(image.scanLine(top), image.constScanLine(bottom), rowBytes);
            std::memcpy(image.scanLine(bottom), row_.data(), rowBytes);
        }
    }
    void SetLostHandler(LostHandler handler) override {
        if (frames_) {
            frames_->SetLostHandler(std::move(handler));
        }
    }

    // The context and its offscreen surface go with the widget, while the application that made
    // them still runs (the render centre may keep this target longer).
    void Detach() {
        frames_.reset();
        surface_ = nullptr;
    }

private:
    QPointer<CanvasSurface> surface_;
    std::unique_ptr<OffscreenTarget> frames_;
    std::vector<unsigned char> row_;
};

CanvasSurface::CanvasSurface(QWidget* parent)
    : QWidget(parent), target_(std::make_shared<Target>(this)) {
    // Every pixel is painted from the frame: no background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
}

CanvasSurface::~CanvasSurface() {
    if (watched_ != nullptr) {
        watched_->removeEventFilter(this);
    }
    target_->Detach();
}

std::shared_ptr<IRenderTarget> CanvasSurface::CreateTarget() {
    return target_;
}

QSize CanvasSurface::PixelSize() const {
    const qreal ratio = devicePixelRatioF();
    return {static_cast<int>(std::lround(width() * ratio)),
            static_cast<int>(std::lround(height() * ratio))};
}

bool CanvasSurface::IsShowing() const {
    return isVisible() && !window()->isMinimized();
}

void CanvasSurface::showEvent(QShowEvent* event) {
    // A window restored from its minimised state is flushed from what it kept, unpainted: the
    // frame skipped meanwhile is drawn when the state changes.
    if (watched_ != window()) {
        if (watched_ != nullptr) {
            watched_->removeEventFilter(this);
        }
        watched_ = window();
        watched_->installEventFilter(this);
    }
    QWidget::showEvent(event);
}

bool CanvasSurface::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watched_ && event->type() == QEvent::WindowStateChange && pending_ &&
        !drawQueued_ && !window()->isMinimized()) {
        drawQueued_ = true;
        QMetaObject::invokeMethod(
            this, [this] { DrawFrame(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void CanvasSurface::DrawFrame() {
    drawQueued_ = false;
    if (!IsShowing()) {
        // Nothing would show it: the next paint asks for it.
        pending_ = true;
        return;
    }
    pending_ = false;
    triedSize_ = PixelSize();
    if (auto renderer = RenderCenter::instance()->GetRenderer()) {
        renderer->Render();
        ++frames_;
    } else {
        frame_ = QImage(PixelSize(), QImage::Format_RGB32);
        frame_.fill(Qt::black);
    }
    repaint();
    if (OnPictureChanged) {
        OnPictureChanged();
    }
}

void CanvasSurface::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    const bool fits = !frame_.isNull() && frame_.size() == PixelSize();
    // A frame skipped while nothing showed it, or a new size, is drawn on the loop's next turn;
    // while rendering goes on the loop draws it anyway.
    auto renderer = RenderCenter::instance()->GetRenderer();
    if ((pending_ || (!fits && triedSize_ != PixelSize())) && !drawQueued_ &&
        (!renderer || renderer->IsPaused())) {
        drawQueued_ = true;
        QMetaObject::invokeMethod(
            this, [this] { DrawFrame(); }, Qt::QueuedConnection);
    }
    for (const QRect& area : event->region()) {
        if (fits) {
            const QRectF source(area.x() * ratio, area.y() * ratio, area.width() * ratio,
                                area.height() * ratio);
            painter.drawImage(QRectF(area), frame_, source);
        } else {
            // No frame of this size yet (a resize the next frame follows).
            painter.fillRect(area, Qt::black);
        }
    }
}

void CanvasSurface::mouseMoveEvent(QMouseEvent* event) {
    if (OnMouseMove) {
        OnMouseMove();
    }
    QWidget::mouseMoveEvent(event);
}

void CanvasSurface::mouseDoubleClickEvent(QMouseEvent* event) {
    if (OnDoubleClick) {
        OnDoubleClick();
    }
    event->accept();
}

}  // namespace Client
