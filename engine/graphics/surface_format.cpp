/*
 * Describes the format the render targets ask for and passes on a context's end to their handler.
 */
#include "engine/graphics/surface_format.h"

namespace Engine::Graphics::Render {

QSurfaceFormat RenderSurfaceFormat(bool window) {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(8);
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setSwapInterval(window ? 1 : 0);
    return format;
}

void WatchContext(QOpenGLContext& context, std::function<void()> lost) {
    // The direct connection runs lost inside the signal, before destruction goes on. The context
    // is also the receiver, so the connection ends with it.
    QObject::connect(&context, &QOpenGLContext::aboutToBeDestroyed, &context, std::move(lost),
                     Qt::DirectConnection);
}

}  // namespace Engine::Graphics::Render
