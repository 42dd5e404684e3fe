/*
 * Makes a GL 3.3 core context on demand, keeps it across calls and reports its destruction through
 * Lost. MakeCurrent creates it when there is none, and Drop destroys it so that the next
 * MakeCurrent builds another.
 */
#include "engine/graphics/qt/render_context.h"

namespace Engine::Graphics::Render {

QSurfaceFormat RenderSurfaceFormat(bool window, bool alpha) {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(alpha ? 8 : 0);
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    // A window waits for the display's refresh on each swap; anything else does not wait.
    format.setSwapInterval(window ? 1 : 0);
    return format;
}

// The window, screen and alpha arguments matter just when a context is created; an existing one
// keeps its settings.
bool RenderContext::MakeCurrent(QSurface* surface, bool window, QScreen* screen, bool alpha) {
    if (!context_) {
        auto context = std::make_unique<QOpenGLContext>();
        context->setFormat(RenderSurfaceFormat(window, alpha));
        if (screen != nullptr) {
            context->setScreen(screen);
        }
        if (!context->create()) {
            return false;
        }
        // The direct connection runs Lost inside the context's destruction, before its objects are
        // gone. The lambda holds this, so the RenderContext must stay in place meanwhile.
        QObject::connect(
            context.get(), &QOpenGLContext::aboutToBeDestroyed, context.get(),
            [this] {
                if (Lost) {
                    Lost();
                }
            },
            Qt::DirectConnection);
        // Stored after create succeeded, so a failure leaves nothing and the next call tries
        // again.
        context_ = std::move(context);
    }
    return context_->makeCurrent(surface);
}

void RenderContext::DoneCurrent() {
    if (context_) {
        context_->doneCurrent();
    }
}

void RenderContext::Drop(QSurface* surface) {
    if (!context_) {
        return;
    }
    if (surface != nullptr) {
        context_->makeCurrent(surface);
    }
    // Destroying the context tells the handler (aboutToBeDestroyed) while it is still current.
    context_.reset();
}

}  // namespace Engine::Graphics::Render
