/*
 * Wraps a window of another program, or the root for id 0, and reports when it needs redrawing or
 * goes away. Open finds Qt's X connection, selects the events, reads size and depth, and installs
 * the object as a native event filter on the application. From then on Qt hands its native events
 * to nativeEventFilter, which calls OnExposed or OnDestroyed and still leaves the event to Qt.
 */
#include "saver/host_window.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>

#include "core/log/logger.h"

namespace Saver {

namespace {

// Adds the structure and exposure events of the window to those Qt's connection already gets
// from it (the root's are Qt's own).
void SelectEvents(xcb_connection_t* connection, xcb_window_t window) {
    // Setting the mask replaces this client's whole selection on the window, so the bits Qt
    // already has are merged in; otherwise Qt would stop getting those events.
    std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_EXPOSURE;
    if (xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, window), nullptr)) {
        mask |= attributes->your_event_mask;
        std::free(attributes);
    }
    // The checked request takes the error for a missing window here, keeping it out of Qt's event
    // queue.
    std::free(xcb_request_check(connection, xcb_change_window_attributes_checked(
                                                connection, window, XCB_CW_EVENT_MASK, &mask)));
}

}  // namespace

std::unique_ptr<HostWindow> HostWindow::Open(std::uint64_t id, Failure* failure) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (connection == nullptr) {
        core::log::write(1, L"DoRunScreenSaver: Windows of other programs need the X server.");
        if (failure != nullptr) {
            *failure = Failure::NoServer;
        }
        return nullptr;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const auto window = id == 0 ? root : static_cast<xcb_window_t>(id);
    // Asked before the size is read: a window destroyed after this request is reported, one
    // destroyed before it has no size.
    SelectEvents(connection, window);
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (geometry == nullptr) {
        core::log::write(4, L"DoRunScreenSaver: The host window is gone before it could be read.");
        if (failure != nullptr) {
            *failure = Failure::Gone;
        }
        return nullptr;
    }
    std::unique_ptr<HostWindow> host(new HostWindow(
        window, QSize(geometry->width, geometry->height), geometry->depth, window == root));
    std::free(geometry);
    // The application keeps the plain pointer, so the destructor must take it out again.
    qApp->installNativeEventFilter(host.get());
    return host;
}

HostWindow::HostWindow(std::uint32_t id, QSize size, int depth, bool root)
    : id_(id), size_(size), depth_(depth), root_(root) {}

HostWindow::~HostWindow() {
    qApp->removeNativeEventFilter(this);
}

bool HostWindow::nativeEventFilter(const QByteArray& eventType, void* message,
                                   qintptr* /*result*/) {
    if (destroyed_ || eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent by a client: 0x8c and 0x0c both count as expose (12).
    if ((event->response_type & 0x7f) == XCB_EXPOSE &&
        reinterpret_cast<const xcb_expose_event_t*>(event)->window == id_) {
        if (OnExposed) {
            OnExposed();
        }
        return false;
    }
    if ((event->response_type & 0x7f) == XCB_DESTROY_NOTIFY &&
        reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == id_) {
        // Set before the callback; from here on the filter ignores everything, so OnDestroyed runs
        // at most once.
        destroyed_ = true;
        core::log::write(4, L"DoRunScreenSaver: The host window was destroyed.");
        if (OnDestroyed) {
            OnDestroyed();
        }
    }
    return false;
}

}  // namespace Saver
