#pragma once
// One photo file drawn as a textured rectangle, fitted or filled to the view by its layout and
// optionally panning and zooming. The file's header is read when the picture is made (so the
// layout exists at once); decoding, rotation and resampling to the drawn size run on the
// renderer's loader threads, into luma and half-size chroma planes (an upright JPEG streams
// into them, never held whole); the texture is uploaded while a frame is drawn, the planes are
// let go once they are in the texture, and the file is decoded again after the GL context was
// lost. Render, the alpha and the layout belong to the rendering thread; the picture may be
// released on any thread (its texture then goes through the renderer's deletion queue). A file that
// cannot be read leaves the picture empty.
#include <memory>
#include <string>

#include "engine/graphics/layout.h"
#include "engine/graphics/renderable.h"

namespace Engine::Graphics::Render {

class RenderDevice;

class Picture : public IRenderable {
public:
    Picture(std::shared_ptr<RenderDevice> device, std::wstring path, int rotation, bool fill);
    ~Picture() override;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    std::wstring GetName() const override;
    void Render() override;
    void OnDeviceReset() override;
    void SetVisible(bool visible) override;
    bool IsVisible() const override;
    void SetAlpha(int alpha) override;
    int GetAlpha() const override;

    // True when the picture has no image: the file could not be read or decoded.
    bool IsEmpty() const;
    // True when the file is there but its header cannot be read or its decoding failed.
    bool IsUnreadable() const;
    // True once the image is decoded and in its texture, so the next frame shows it.
    bool IsLoaded() const;
    // Blocks until decoding finished (or failed); false on time-out. For tests and benchmarks.
    bool WaitDecoded(int timeoutMs) const;
    // Empty when the file's header could not be read.
    std::shared_ptr<PictureLayout> GetLayout() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace Engine::Graphics::Render
