#pragma once
// The widget the slideshow is drawn on: a plain raster widget that shows the last frame, and the
// render target the renderer draws into: a framebuffer object of the widget's pixel size in an
// offscreen context of its own, read back into the widget's frame image after each frame. The
// window stays a raster window, so a widget over the picture (a bar, an overlay, a caret) that
// changes repaints only its own region, and a paint of the surface copies only the exposed part of
// the frame; the scene is drawn only by DrawFrame (a frame of the loop, a paused redraw; while
// rendering is paused, also a frame skipped while hidden or minimised, or one of a new size, on the
// loop's turn after the next paint or the window's return), never inside a paint. Until the first
// frame of the surface's size the surface shows black. The target outlives the widget in the
// render centre: the widget's end drops the context (the renderer hears it while it is current)
// and the target takes no frames after. User-interface thread only; nothing throws.
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "engine/graphics/qt/render_target.h"

namespace Client {

class CanvasSurface : public QWidget {
    Q_OBJECT
public:
    explicit CanvasSurface(QWidget* parent = nullptr);
    ~CanvasSurface() override;

    // Draws one frame now with the current renderer and shows it (black without a renderer);
    // hidden or minimised, the frame waits for the next paint or for the window to come back.
    void DrawFrame();
    // Number of frames drawn so far (for tests and the footprint benchmark).
    long long FramesDrawn() const { return frames_; }
    // The last frame (device pixels, top row first); null before the first.
    const QImage& Frame() const { return frame_; }

    // The render target over this widget, for RenderCenter::AssignWindow (one per surface).
    std::shared_ptr<Engine::Graphics::Render::IRenderTarget> CreateTarget();

    // Mouse moves and double clicks over the picture, for the canvas view.
    std::function<void()> OnMouseMove;
    std::function<void()> OnDoubleClick;
    // The picture changed: a frame was drawn (called after it is in Frame()).
    std::function<void()> OnPictureChanged;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    class Target;
    // The widget's size in device pixels.
    QSize PixelSize() const;
    // Shown and not minimised: a frame drawn now would be seen.
    bool IsShowing() const;

    std::shared_ptr<Target> target_;
    QImage frame_;
    long long frames_ = 0;
    // A frame was asked for while nothing showed it.
    bool pending_ = false;
    // A DrawFrame is queued by a paint.
    bool drawQueued_ = false;
    // The size the last frame was drawn at (a paint asks for no second try at it).
    QSize triedSize_;
    // The window watched for leaving its minimised state.
    QPointer<QWidget> watched_;
};

}  // namespace Client
