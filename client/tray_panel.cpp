/*
 * Walks the root window's direct children through blocking XCB requests and keeps the smallest
 * viewable one that contains the icon's centre. ShownRect gives each child's rectangle, or a null
 * one that contains no point and so drops out of the search. A failed lookup falls back to the
 * icon's own rectangle, so callers need no error path.
 */
#include "client/tray_panel.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>
#include <memory>

namespace Client {
namespace {

// XCB allocates replies with malloc and leaves them to the caller, hence free as the deleter.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The window's rectangle on the root, when it is shown.
QRect ShownRect(xcb_connection_t* connection, xcb_window_t window) {
    const Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window),
                                        nullptr),
        &std::free);
    // The reply is null when the window was destroyed after the tree was read.
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
        return {};
    }
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr),
        &std::free);
    if (!geometry) {
        return {};
    }
    // Geometry is relative to the parent; for a child of the root that already means root
    // coordinates.
    return QRect(geometry->x, geometry->y, geometry->width, geometry->height);
}

}  // namespace

QRect PanelAroundIcon(const QRect& icon) {
    auto* x11 =
        qApp != nullptr ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!icon.isValid() || x11 == nullptr || screen == nullptr) {
        return icon;
    }
    xcb_connection_t* connection = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr), &std::free);
    if (!tree) {
        return icon;
    }
    const QSize whole = screen->virtualGeometry().size();
    QRect panel;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const QRect shown = ShownRect(connection, children[i]);
        // A window under the icon, but not one covering the whole screen (the desktop's own, or
        // a full-screen one); the smallest such is the panel.
        if (!shown.contains(icon.center()) ||
            (shown.width() >= whole.width() && shown.height() >= whole.height())) {
            continue;
        }
        // The first match is taken as it is, later ones only when strictly smaller: a 1920x40
        // panel (76800 pixels) replaces a 1920x1000 window (1920000).
        if (panel.isNull() || shown.width() * shown.height() < panel.width() * panel.height()) {
            panel = shown;
        }
    }
    return panel.isNull() ? icon : panel.united(icon);
}

}  // namespace Client
