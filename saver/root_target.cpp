#include "saver/root_target.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWindow>

namespace Saver {

namespace {

QWindow* AsOpenGLSurface(QWindow* root) {
    root->setSurfaceType(QSurface::OpenGLSurface);
    return root;
}

}  // namespace

RootTarget::RootTarget(QWindow* root, QSize size)
    : WindowTarget(AsOpenGLSurface(root), false), size_(size) {}

}  // namespace Saver

namespace Saver {

void RootTarget::Present() {
    WindowTarget::Present();
    // The loop never blocks while it draws, so Qt's connection would send the frame only when
    // its buffer fills.
    if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
        xcb_flush(x11->connection());
    }
}

void RestoreRootBackground(std::uint32_t root) {
    if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
        xcb_clear_area(x11->connection(), 1, root, 0, 0, 0, 0);
        xcb_flush(x11->connection());
    }
}

}  // namespace Saver
