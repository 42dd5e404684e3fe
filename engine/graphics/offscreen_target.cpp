/*
 * Renders without a window: a GL context on an offscreen surface draws into a framebuffer object,
 * which ReadPixels copies to memory. MakeCurrent makes the context on first use and remakes the
 * framebuffer when its size differs from the stored one. Resize therefore just records numbers,
 * while Present needs an earlier successful MakeCurrent. LoseContext drops both, and the next
 * MakeCurrent starts afresh.
 */
#include "engine/graphics/offscreen_target.h"

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include "engine/graphics/surface_format.h"

namespace Engine::Graphics::Render {

// Members are destroyed in reverse order, so Surface stands before Context and Buffer to outlive
// them.
struct OffscreenTarget::Impl {
    int Width;
    int Height;
    bool Visible = true;
    QOffscreenSurface Surface;
    std::unique_ptr<QOpenGLContext> Context;
    std::unique_ptr<QOpenGLFramebufferObject> Buffer;
    LostHandler Lost;
};

OffscreenTarget::OffscreenTarget(int width, int height) : impl_(std::make_unique<Impl>()) {
    impl_->Width = width;
    impl_->Height = height;
    impl_->Surface.setFormat(RenderSurfaceFormat(false));
    impl_->Surface.create();
}

OffscreenTarget::~OffscreenTarget() {
    // Done while impl_ and the handler in it still exist, since losing the context may call that
    // handler.
    LoseContext();
}

bool OffscreenTarget::MakeCurrent() {
    Impl& d = *impl_;
    if (!d.Context) {
        auto context = std::make_unique<QOpenGLContext>();
        context->setFormat(RenderSurfaceFormat(false));
        if (!context->create()) {
            return false;
        }
        WatchContext(*context, [this] {
            // Read at the time of the call, so a handler set after the context was made still
            // counts.
            if (impl_->Lost) {
                impl_->Lost();
            }
        });
        d.Context = std::move(context);
    }
    if (!d.Context->makeCurrent(&d.Surface)) {
        return false;
    }
    // A Resize from 640x480 to 800x600 is noticed here as a size mismatch, once the context needed
    // for making GL objects is current.
    if (!d.Buffer || d.Buffer->size() != QSize(d.Width, d.Height)) {
        d.Buffer.reset();
        d.Buffer = std::make_unique<QOpenGLFramebufferObject>(
            d.Width, d.Height, QOpenGLFramebufferObject::NoAttachment, GL_TEXTURE_2D, GL_RGBA8);
    }
    return d.Buffer->isValid();
}

void OffscreenTarget::DoneCurrent() {
    if (impl_->Context) {
        impl_->Context->doneCurrent();
    }
}

QOpenGLContext* OffscreenTarget::Context() const {
    return impl_->Context.get();
}

unsigned OffscreenTarget::Framebuffer() const {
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
    impl_->Context->functions()->glFlush();
}

void OffscreenTarget::SetLostHandler(LostHandler handler) {
    impl_->Lost = std::move(handler);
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
    if (!d.Context) {
        return;
    }
    // The framebuffer's GL objects belong to this context, so they are deleted while it is current
    // and before it goes.
    d.Context->makeCurrent(&d.Surface);
    d.Buffer.reset();
    // Destroying the context tells the renderer (aboutToBeDestroyed) while it is still current.
    d.Context.reset();
}

bool OffscreenTarget::ReadPixels(FrameImage& out) {
    if (!MakeCurrent()) {
        return false;
    }
    // GL counts rows from the bottom; passing true flips them so the top row comes first. ARGB32
    // gives one 32-bit value a pixel, as the copy below expects.
    const QImage image = impl_->Buffer->toImage(true).convertToFormat(QImage::Format_ARGB32);
    out.Width = image.width();
    out.Height = image.height();
    out.Pixels.resize(static_cast<std::size_t>(out.Width) * out.Height);
    for (int y = 0; y < out.Height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        std::copy_n(row, out.Width, out.Pixels.data() + static_cast<std::size_t>(y) * out.Width);
    }
    return true;
}

}  // namespace Engine::Graphics::Render
