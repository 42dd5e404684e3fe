// Frames sent as images to another program's window, read back from that window: a picture with
// a different colour in each quarter lands the right way up and the right way round, in its own
// colours and opaque, in a window of depth 24 and in one of depth 32 (with alpha), whatever
// alpha the frame had. The test's own connection makes the windows, with backing store, so that
// another suite's windows over them do not change what is read back.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "saver/host_image_target.h"
#include "tests/client/client_fixture.h"

namespace {

constexpr int Width = 64;
constexpr int Height = 48;

// A window of the test's own connection of the given depth (a visual of that depth, its colormap).
class DepthWindow {
public:
    DepthWindow(xcb_connection_t* connection, std::uint8_t depth) : connection_(connection) {
        const xcb_screen_t& screen = *xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        xcb_visualid_t visual = 0;
        for (auto d = xcb_screen_allowed_depths_iterator(&screen); d.rem > 0 && visual == 0;
             xcb_depth_next(&d)) {
            if (d.data->depth != depth) {
                continue;
            }
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
                if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
                    visual = v.data->visual_id;
                    break;
                }
            }
        }
        if (visual == 0) {
            return;
        }
        colormap_ = xcb_generate_id(connection);
        xcb_create_colormap(connection, XCB_COLORMAP_ALLOC_NONE, colormap_, screen.root, visual);
        id_ = xcb_generate_id(connection);
        const std::uint32_t values[] = {0, 0, XCB_BACKING_STORE_ALWAYS, 1, colormap_};
        xcb_create_window(connection, depth, id_, screen.root, 20, 20, Width, Height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_BACKING_STORE |
                              XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP,
                          values);
        xcb_map_window(connection, id_);
        RoundTrip();
    }
    ~DepthWindow() {
        if (id_ != 0) {
            xcb_destroy_window(connection_, id_);
            xcb_free_colormap(connection_, colormap_);
            RoundTrip();
        }
    }
    DepthWindow(const DepthWindow&) = delete;
    DepthWindow& operator=(const DepthWindow&) = delete;

    std::uint32_t Id() const { return id_; }
    void RoundTrip() {
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    // The 32-bit pixel at x, y as the server stores it (0xAARRGGBB on this byte order).
    std::uint32_t Pixel(int x, int y) {
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            connection_,
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, id_, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), 1, 1, ~0u),
            nullptr);
        std::uint32_t pixel = 0xDEADBEEF;
        if (image != nullptr && xcb_get_image_data_length(image) >= 4) {
            std::memcpy(&pixel, xcb_get_image_data(image), 4);
        }
        std::free(image);
        return pixel;
    }

private:
    xcb_connection_t* connection_;
    std::uint32_t colormap_ = 0;
    std::uint32_t id_ = 0;
};

// Clears the part of the frame (GL's rows run bottom up) to a colour.
void Fill(QOpenGLFunctions& gl, int x, int y, int width, int height, float r, float g, float b,
          float a) {
    gl.glScissor(x, y, width, height);
    gl.glClearColor(r, g, b, a);
    gl.glClear(GL_COLOR_BUFFER_BIT);
}

TEST(HostImageTargetTest, FramesLandUprightInTheirColoursAndOpaqueAtDepth24And32) {
    lumivale::test::EnsureApplication();
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    ASSERT_EQ(xcb_get_setup(connection)->image_byte_order, XCB_IMAGE_ORDER_LSB_FIRST);
    for (const std::uint8_t depth : {std::uint8_t{24}, std::uint8_t{32}}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        DepthWindow window(connection, depth);
        ASSERT_NE(window.Id(), 0u) << "the server has no true-colour visual of this depth";
        bool lost = false;
        {
            Saver::HostImageTarget target(window.Id(), QSize(Width, Height), depth);
            target.OnLost = [&lost] { lost = true; };
            ASSERT_TRUE(target.MakeCurrent());
            QOpenGLFunctions& gl = *target.Context()->functions();
            gl.glBindFramebuffer(GL_FRAMEBUFFER, target.Framebuffer());
            gl.glViewport(0, 0, Width, Height);
            gl.glEnable(GL_SCISSOR_TEST);
            // Blue, half transparent, with a red top-left quarter and a green bottom-right one.
            Fill(gl, 0, 0, Width, Height, 0, 0, 1, 0.5f);
            Fill(gl, 0, Height / 2, Width / 2, Height / 2, 1, 0, 0, 0.25f);
            Fill(gl, Width / 2, 0, Width / 2, Height / 2, 0, 1, 0, 0);
            gl.glDisable(GL_SCISSOR_TEST);
            target.Present();
            // A round trip of the images' connection: the server has taken them.
            target.Watch();
        }
        ASSERT_FALSE(lost) << "the window was refused";
        const std::uint32_t colour = 0xFFFFFFu;
        EXPECT_EQ(window.Pixel(Width / 4, Height / 4) & colour, 0xFF0000u) << "top left: red";
        EXPECT_EQ(window.Pixel(3 * Width / 4, 3 * Height / 4) & colour, 0x00FF00u)
            << "bottom right: green";
        EXPECT_EQ(window.Pixel(3 * Width / 4, Height / 4) & colour, 0x0000FFu) << "top right";
        EXPECT_EQ(window.Pixel(Width / 4, 3 * Height / 4) & colour, 0x0000FFu) << "bottom left";
        EXPECT_EQ(window.Pixel(0, 0) & colour, 0xFF0000u) << "the first row and column";
        EXPECT_EQ(window.Pixel(Width - 1, Height - 1) & colour, 0x00FF00u) << "the last ones";
        if (depth == 32) {
            for (const auto& [x, y] :
                 {std::pair{Width / 4, Height / 4}, std::pair{3 * Width / 4, 3 * Height / 4},
                  std::pair{3 * Width / 4, Height / 4}}) {
                EXPECT_EQ(window.Pixel(x, y) >> 24, 0xFFu) << "opaque at " << x << "," << y;
            }
        }
    }
    xcb_disconnect(connection);
}

// The images' connection ends the screensaver on its own: an X error for a window that went
// (without any other notice) calls the loss handler once, from a frame or between frames.
TEST(HostImageTargetTest, AWindowThatWentIsLostOnceFromAFrameOrBetweenFrames) {
    lumivale::test::EnsureApplication();
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    for (const bool fromFrame : {true, false}) {
        SCOPED_TRACE(fromFrame ? "from a frame" : "between frames");
        auto window = std::make_unique<DepthWindow>(connection, std::uint8_t{24});
        ASSERT_NE(window->Id(), 0u);
        Saver::HostImageTarget target(window->Id(), QSize(Width, Height), 24);
        int lost = 0;
        target.OnLost = [&lost] { ++lost; };
        ASSERT_TRUE(target.MakeCurrent());
        target.Present();
        target.Watch();
        ASSERT_EQ(lost, 0);
        window.reset();
        if (fromFrame) {
            // An image after the loss earns the error; a later frame hears it.
            EXPECT_TRUE(lumivale::test::PumpUntil([&] {
                target.Present();
                return lost > 0;
            }));
        } else {
            target.Watch();
        }
        EXPECT_EQ(lost, 1);
        target.Present();
        target.Watch();
        EXPECT_EQ(lost, 1) << "once";
    }
    xcb_disconnect(connection);
}

}  // namespace
