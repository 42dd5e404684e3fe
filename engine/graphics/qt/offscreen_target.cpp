/*
 * Draws into a framebuffer object on an offscreen surface, leaving the life of the GL context to a
 * RenderContext. MakeCurrent has that context made when there is none, then brings the framebuffer
 * to the size last stored by the constructor or Resize. ReadPixels goes through MakeCurrent too,
 * so it leaves the context current. LoseContext releases the framebuffer and then the context, and
 * drawing can resume with another MakeCurrent.
 */
#include "engine/graphics/qt/offscreen_target.h"

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include "engine/graphics/qt/render_context.h"

namespace Engine::Graphics::Render {

// The surface is declared before the context and framebuffer, hence destroyed after them.
struct OffscreenTarget::Impl {
    int Width;
    int Height;
    bool Visible = true;
    QOffscreenSurface Surface;
    RenderContext Context;
    std::unique_ptr<QOpenGLFramebufferObject> Buffer;
};

OffscreenTarget::OffscreenTarget(int width, int height) : impl_(std::make_unique<Impl>()) {
    impl_->Width = width;
    impl_->Height = height;
    impl_->Surface.setFormat(RenderSurfaceFormat(false));
    impl_->Surface.create();
}

OffscreenTarget::~OffscreenTarget() {
    LoseContext();
}

bool OffscreenTarget::MakeCurrent() {
    Impl& d = *impl_;
    // The false asks for a format without a window's swap interval, and no particular screen is
    // chosen.
    if (!d.Context.MakeCurrent(&d.Surface, false, nullptr)) {
        return false;
    }
    if (!d.Buffer || d.Buffer->size() != QSize(d.Width, d.Height)) {
        d.Buffer.reset();
        d.Buffer = std::make_unique<QOpenGLFramebufferObject>(
            d.Width, d.Height, QOpenGLFramebufferObject::NoAttachment, GL_TEXTURE_2D, GL_RGBA8);
    }
    // An incomplete framebuffer is kept, so calls at the same size go on returning false until a
    // Resize or LoseContext.
    return d.Buffer->isValid();
}

void OffscreenTarget::DoneCurrent() {
    impl_->Context.DoneCurrent();
}

QOpenGLContext* OffscreenTarget::Context() const {
    return impl_->Context.Get();
}

unsigned OffscreenTarget::Framebuffer() const {
    // 0 until the first framebuffer is made and again after LoseContext.
    return impl_->Buffer ? impl_->Buffer->handle() : 0;
}

int OffscreenTarget::PixelWidth() const {
    return impl_->Width;
}

int OffscreenTarget::PixelHeight() const {
    return impl_->Height;
}

bool OffscreenTarget::IsVisible() const {
    return impl_->Visible;
}

void OffscreenTarget::Present() {
    // There is no window to swap, so this just submits the queued commands. A context must exist.
    impl_->Context.Get()->functions()->glFlush();
}

void OffscreenTarget::SetLostHandler(LostHandler handler) {
    impl_->Context.Lost = std::move(handler);
}

void OffscreenTarget::Resize(int width, int height) {
    impl_->Width = width;
    impl_->Height = height;
}

void OffscreenTarget::SetVisible(bool visible) {
    impl_->Visible = visible;
}

void OffscreenTarget::LoseContext() {
    Impl& d = *impl_;
    if (d.Context.Get() == nullptr) {
        return;
    }
    // Drop also makes the context current, but the framebuffer has to be deleted before that, in
    // its own context.
    d.Context.Get()->makeCurrent(&d.Surface);
    d.Buffer.reset();
    d.Context.Drop(&d.Surface);
}

bool OffscreenTarget::ReadPixels(FrameImage& out) {
    if (!MakeCurrent()) {
        return false;
    }
    const QImage image = impl_->Buffer->toImage(true).convertToFormat(QImage::Format_ARGB32);
    out.Width = image.width();
    out.Height = image.height();
    // Widened before multiplying, so the pixel count is not computed in int.
    out.Pixels.resize(static_cast<std::size_t>(out.Width) * out.Height);
    for (int y = 0; y < out.Height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        std::copy_n(row, out.Width, out.Pixels.data() + static_cast<std::size_t>(y) * out.Width);
    }
    return true;
}

}  // namespace Engine::Graphics::Render
