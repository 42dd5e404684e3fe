#pragma once
// The render target of another program's window (the preview's parent, the daemon's window): the
// frame is drawn into an offscreen framebuffer, read back and sent to that window as an image over
// a connection of its own to the X server. No GL drawable ever names the window, so its owner may
// destroy it at any moment: a request on a window that is gone only earns an X error on this
// connection, which stops the images and calls OnLost once; Watch asks about the window between
// frames, so a loss is seen while a still scene sends none. Owns the offscreen target and the
// connection; rendering thread only (the main thread here); nothing throws.
#include <QSize>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/graphics/qt/offscreen_target.h"

struct xcb_connection_t;

namespace Saver {

class HostImageTarget : public Engine::Graphics::Render::IRenderTarget {
public:
    // window: the host's id; size and depth as the server gave them.
    HostImageTarget(std::uint32_t window, QSize size, int depth);
    ~HostImageTarget() override;
    HostImageTarget(const HostImageTarget&) = delete;
    HostImageTarget& operator=(const HostImageTarget&) = delete;

    bool MakeCurrent() override { return frames_.MakeCurrent(); }
    void DoneCurrent() override { frames_.DoneCurrent(); }
    QOpenGLContext* Context() const override { return frames_.Context(); }
    unsigned Framebuffer() const override { return frames_.Framebuffer(); }
    int PixelWidth() const override { return frames_.PixelWidth(); }
    int PixelHeight() const override { return frames_.PixelHeight(); }
    bool IsVisible() const override { return true; }
    // Reads the frame back and sends it to the window (nothing once the window is lost).
    void Present() override;
    void SetLostHandler(LostHandler handler) override {
        frames_.SetLostHandler(std::move(handler));
    }

    // Takes the errors so far and asks the server once whether the window still takes drawing
    // (drawing nothing); a window that went calls OnLost. For a timer between frames.
    void Watch();

    // Called once, from Present or Watch, when the window can no longer take images.
    std::function<void()> OnLost;

private:
    // Sends the rows read back (bottom row first) top row first, in requests the server takes.
    void SendImage();
    // Takes the connection's errors: any error here is about the window or its drawing.
    bool CheckConnection();
    void Lose(const wchar_t* line);

    Engine::Graphics::Render::OffscreenTarget frames_;
    std::uint32_t window_;
    std::uint8_t depth_;
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t gc_ = 0;
    unsigned pixelType_ = 0;  // GL type whose bytes are the server's 32-bit pixels
    bool lost_ = false;
    std::vector<std::uint8_t> pixels_;
    std::vector<std::uint8_t> strip_;
};

}  // namespace Saver
