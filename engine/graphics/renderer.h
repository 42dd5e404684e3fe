#pragma once
// The renderer of one window (OpenGL through Qt): each frame clears the view to opaque black and
// lets the scene manager draw every registered renderable; it rebuilds its GL state after the
// context is lost and re-lays out the scene when the view changes size; it makes the pictures and
// labels of the slideshow. Render, the viewport and CopyToImage run on the rendering thread (the
// host's user-interface thread); the factories may run on any thread, since decoding happens on
// the renderer's loader threads and only the texture upload happens while a frame is drawn.
// Failures never throw out of Render: a renderer that cannot start reports it once through the
// failure handler and draws nothing; the host decides what to do.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Engine::Graphics::Render {

class Bitmap;
class IRenderable;
class Picture;
class TextLabel;

// A rectangle in view pixels by its four edges.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// A read-back frame: rows top-down, one 0xAARRGGBB value per pixel.
struct FrameImage {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint32_t> Pixels;
    std::uint32_t At(int x, int y) const {
        return Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) +
                      static_cast<std::size_t>(x)];
    }
};

// Receives the text of a failure that stops the renderer for good (called once).
using FailureHandler = std::function<void(const std::wstring& text)>;

// The renderer of one window: frames, read-back and the slideshow's pictures.
class IRenderer {
public:
    virtual ~IRenderer() = default;
    // Limits drawing to the rectangle (view pixels) until the next reset; an all-zero rectangle
    // is stored only and leaves the limit as it was.
    virtual void UpdateViewport(const Rect& rect) = 0;
    // One frame.
    virtual void Render() = 0;
    // The view may have changed size: the next frame checks it and re-lays out the scene.
    virtual void RequestReset() = 0;
    // The view lost what was shown (an exposed window): the next frame draws it again.
    virtual void RequestFrame() = 0;
    // True while a frame would show what the last shown one showed: one was shown, the view kept
    // its size, no frame or reset was asked for since and the scene is still; a host may then
    // draw nothing until this turns false.
    virtual bool IsStill() const = 0;
    // The last rendered frame; false when there is none.
    virtual bool CopyToImage(FrameImage& out) = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual bool Pause() = 0;
    virtual bool Resume() = 0;
    virtual bool IsPaused() const = 0;
    // Empty path: empty pointer. Otherwise a picture that loads in the background (Picture).
    virtual std::shared_ptr<Picture> CreatePicture(const std::wstring& path, int rotation,
                                                   bool fill) = 0;
    virtual std::shared_ptr<TextLabel> CreateImageLabel(const std::shared_ptr<Bitmap>& image, int x,
                                                        int y) = 0;
    // With an image: the image's size, x or y of -1 centres it (signed, so a larger image is
    // centred and cropped). Without one: the whole view, x and y as given.
    virtual std::shared_ptr<TextLabel> CreateTextLabel(const std::shared_ptr<Bitmap>& image,
                                                       const std::wstring& text, int x, int y,
                                                       int points, bool bold) = 0;
    // A text in a box of the view: wrapped at words, centred across, from the box's top (or
    // centred in it); a text too long for the box at that size is drawn smaller (down to two
    // thirds of it), and one still too long is cut at the box's last line with an ellipsis.
    // Nothing is drawn outside the box.
    virtual std::shared_ptr<TextLabel> CreateTextBox(const std::wstring& text, const Rect& box,
                                                     int points, bool bold,
                                                     bool fromTop = true) = 0;
    virtual void LogPresentParameters() = 0;
    virtual void SetFailureHandler(FailureHandler handler) = 0;
};

}  // namespace Engine::Graphics::Render
