/*
 * Copies frames drawn offscreen into a window owned by another program, through a separate X
 * connection. Present reads the framebuffer into pixels_, and SendImage flips the rows into strip_
 * and sends them in pieces. Errors of those requests come back later in the connection's event
 * queue, where CheckConnection finds them before the next frame or in Watch. Failures end in Lose,
 * and once lost_ is set neither images nor checks are sent.
 */
#include "saver/host_image_target.h"

#include <xcb/xcb.h>

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/format.h"
#include "core/log/logger.h"

namespace Saver {
namespace {

constexpr std::size_t PixelBytes = 4;
// A PutImage request's fixed part, in bytes.
constexpr std::size_t PutImageHeader = 24;

// The GL type that reads pixels as the server stores 32-bit pixels of that depth (blue, green,
// red, then the unused or alpha byte, in the server's byte order); 0 when it stores them otherwise.
unsigned PixelTypeFor(xcb_connection_t* connection, std::uint8_t depth) {
    // Depth 24 stored in 32 bits passes, while depth 16, or depth 24 packed in 24 bits, gives 0
    // and the target counts as lost.
    const xcb_setup_t* setup = xcb_get_setup(connection);
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
        if (it.data->depth == depth && it.data->bits_per_pixel == 32 &&
            (depth == 24 || depth == 32)) {
            return setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST
                       ? GL_UNSIGNED_INT_8_8_8_8_REV
                       : GL_UNSIGNED_INT_8_8_8_8;
        }
    }
    return 0;
}

}  // namespace

HostImageTarget::HostImageTarget(std::uint32_t window, QSize size, int depth)
    : frames_(size.width(), size.height()),
      window_(window),
      depth_(static_cast<std::uint8_t>(depth)),
      connection_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection_) != 0) {
        Lose(L"HostImageTarget: No connection to the X server.");
        return;
    }
    pixelType_ = PixelTypeFor(connection_, depth_);
    if (pixelType_ == 0) {
        Lose(L"HostImageTarget: The host window's pixels are not 32-bit true colour.");
        return;
    }
    core::log::write(
        4, core::format(L"HostImageTarget: %dx%d, depth %d.", size.width(), size.height(), depth));
    gc_ = xcb_generate_id(connection_);
    // Sent unchecked: when the window is already gone, the error waits in the event queue for the
    // next CheckConnection.
    xcb_create_gc(connection_, gc_, window_, 0, nullptr);
    xcb_flush(connection_);
}

HostImageTarget::~HostImageTarget() {
    // gc_ stays 0 when the constructor gave up early; the connection object has to be released in
    // that case too.
    if (gc_ != 0 && xcb_connection_has_error(connection_) == 0) {
        xcb_free_gc(connection_, gc_);
    }
    xcb_disconnect(connection_);
}

void HostImageTarget::Lose(const wchar_t* line) {
    if (lost_) {
        return;
    }
    // Set before the callback, so a nested call cannot report the loss twice.
    lost_ = true;
    core::log::write(4, line);
    if (OnLost) {
        OnLost();
    }
}

bool HostImageTarget::CheckConnection() {
    if (lost_) {
        return false;
    }
    if (xcb_connection_has_error(connection_) != 0) {
        Lose(L"HostImageTarget: The connection to the X server broke.");
        return false;
    }
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // Response type 0 marks an error in X; other events are freed and ignored.
        const bool error = event->response_type == 0;
        std::free(event);
        if (error) {
            Lose(L"HostImageTarget: The host window is gone.");
            return false;
        }
    }
    return true;
}

// Unlike the images, this waits for the server's answer, so it costs a round trip. A null answer
// also comes from a broken connection, which the next CheckConnection reports.
void HostImageTarget::Watch() {
    if (!CheckConnection()) {
        return;
    }
    // An empty point list: the server checks the window and the GC and draws nothing.
    if (xcb_generic_error_t* error = xcb_request_check(
            connection_,
            xcb_poly_point_checked(connection_, XCB_COORD_MODE_ORIGIN, window_, gc_, 0, nullptr))) {
        std::free(error);
        Lose(L"HostImageTarget: The host window is gone.");
    }
}

// Expects the context of frames_ to be current, as glReadPixels works on the current one.
void HostImageTarget::Present() {
    QOpenGLContext* context = frames_.Context();
    if (context == nullptr || !CheckConnection()) {
        return;
    }
    const auto width = static_cast<std::size_t>(frames_.PixelWidth());
    const auto height = static_cast<std::size_t>(frames_.PixelHeight());
    pixels_.resize(width * height * PixelBytes);
    QOpenGLExtraFunctions* gl = context->extraFunctions();
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, frames_.Framebuffer());
    // Rows are a multiple of 4 bytes, so this alignment adds no padding and rowBytes in SendImage
    // matches pixels_.
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl->glReadPixels(0, 0, static_cast<int>(width), static_cast<int>(height), GL_BGRA, pixelType_,
                     pixels_.data());
    SendImage();
    xcb_flush(connection_);
}

void HostImageTarget::SendImage() {
    const auto width = static_cast<std::size_t>(frames_.PixelWidth());
    const auto height = static_cast<std::size_t>(frames_.PixelHeight());
    const std::size_t rowBytes = width * PixelBytes;
    // The longest request the server takes (BIG-REQUESTS when it has them), in 4-byte units.
    const std::size_t longest = std::size_t{xcb_get_maximum_request_length(connection_)} * 4;
    // For 1920 pixels a row is 7680 bytes; with a limit of 65535 units (262140 bytes), (262140 -
    // 24) / 7680 gives 34 rows, so 1080 rows take 32 requests, the last with 26. The minimum of 1
    // keeps the loop moving.
    const std::size_t rowsPerRequest =
        std::max<std::size_t>(1, (longest - PutImageHeader) / rowBytes);
    for (std::size_t top = 0; top < height; top += rowsPerRequest) {
        const std::size_t rows = std::min(rowsPerRequest, height - top);
        strip_.resize(rows * rowBytes);
        // With 1080 rows, the window's row 34 comes from GL's row 1045.
        for (std::size_t row = 0; row < rows; ++row) {
            // GL's rows run bottom to top.
            const std::size_t source = height - 1 - (top + row);
            std::memcpy(strip_.data() + row * rowBytes, pixels_.data() + source * rowBytes,
                        rowBytes);
        }
        if (depth_ == 32) {
            // A window with an alpha channel shows the picture opaque.
            const std::size_t alpha = pixelType_ == GL_UNSIGNED_INT_8_8_8_8_REV ? 3 : 0;
            for (std::size_t at = alpha; at < strip_.size(); at += PixelBytes) {
                strip_[at] = 0xff;
            }
        }
        // strip_ can be refilled for the next piece, because xcb has copied or written the bytes
        // when the call returns.
        xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_,
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(rows), 0,
                      static_cast<std::int16_t>(top), 0, depth_,
                      static_cast<std::uint32_t>(strip_.size()), strip_.data());
    }
}

}  // namespace Saver
