#pragma once
// The widget the slideshow is drawn on: a QOpenGLWidget (so overlay views above it compose over
// the picture) and the render target the renderer draws into, its framebuffer object. A frame is
// asked for by DrawFrame and drawn by the next compose (paintGL runs the renderer while the
// widget's context is current: at once, or on the loop's next turn when Qt defers it); a paint
// asked by the window system keeps the last frame, or shows black when there is none or the size
// changed; while rendering is paused such a paint draws one frame. A context the widget drops
// (reparenting) is reported to the renderer while still current. User-interface thread only.
#include <QOpenGLWidget>
#include <functional>

#include "engine/graphics/qt/render_target.h"

namespace Client {

class CanvasSurface : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit CanvasSurface(QWidget* parent = nullptr);
    ~CanvasSurface() override;

    // Draws one frame now (synchronously) with the current renderer.
    void DrawFrame();
    // Number of frames drawn so far (for tests and the footprint benchmark).
    long long FramesDrawn() const { return frames_; }

    // The render target over this widget, for RenderCenter::AssignWindow.
    std::shared_ptr<Engine::Graphics::Render::IRenderTarget> CreateTarget();

    // Mouse moves and double clicks over the picture, for the canvas view.
    std::function<void()> OnMouseMove;
    std::function<void()> OnDoubleClick;
    // The picture changed: a frame was drawn or the surface went black (called inside paintGL).
    std::function<void()> OnPictureChanged;

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool frameRequested_ = false;
    bool blank_ = true;
    long long frames_ = 0;
};

}  // namespace Client
