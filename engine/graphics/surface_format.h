#pragma once
// The surface format and context watching shared by the render targets (private to the engine).
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <functional>

namespace Engine::Graphics::Render {

// OpenGL 3.3 core, 8 bits per channel, no depth or stencil; swap interval 1 for a window on a
// real display, 0 elsewhere.
QSurfaceFormat RenderSurfaceFormat(bool window);
// Calls lost when the context is about to be destroyed, in the destroying thread while the
// context is still alive.
void WatchContext(QOpenGLContext& context, std::function<void()> lost);

}  // namespace Engine::Graphics::Render
