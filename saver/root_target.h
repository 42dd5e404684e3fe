#pragma once
// The render target of the X root window: a window target over Qt's stand-in for the root
// (marked as an OpenGL surface; Qt never maps or sizes it) with a context without alpha, as the
// root's visual has none; always visible and as large as the server says the root is. The stand-in
// must outlive the target. Rendering thread only (the main thread here); failures show as a context
// that cannot be made current.
#include <QSize>
#include <cstdint>

#include "engine/graphics/qt/window_target.h"

class QWindow;

namespace Saver {

class RootTarget : public Engine::Graphics::Render::WindowTarget {
public:
    RootTarget(QWindow* root, QSize size);

    int PixelWidth() const override { return size_.width(); }
    int PixelHeight() const override { return size_.height(); }
    bool IsVisible() const override { return true; }
    // Swaps, then sends the frame to the X server at once.
    void Present() override;

private:
    QSize size_;
};

// Paints the whole root window with its own background again (the desktop's picture or colour), so
// no frame stays on the desktop once the screensaver ends, and sends the exposure to the programs
// that draw on the root. Main thread; nothing without an X connection.
void RestoreRootBackground(std::uint32_t root);

}  // namespace Saver
