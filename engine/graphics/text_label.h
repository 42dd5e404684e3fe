#pragma once
// An image, a text, or a text drawn onto an image, shown as a textured rectangle at a fixed place
// (captions, the owner name, logos, messages). The text is drawn when the label is made, white,
// centred, wrapped when wider than its rectangle (or, fitted to its box, from the box's top and
// made smaller or cut to stay inside it); the image keeps its own transparency. The
// texture is uploaded on the first frame, its pixels are let go once it is made, and it is drawn
// and uploaded again after the GL context was lost. Render and
// the alpha belong to the rendering thread; the label may be released on any thread. A label of
// size 0 or without a renderer is empty and draws nothing.
#include <memory>
#include <string>

#include "engine/graphics/renderable.h"

namespace Engine::Graphics::Render {

class Bitmap;
class RenderDevice;

class TextLabel : public IRenderable {
public:
    // How a text without an image is laid out: centred in the whole rectangle, or fitted into it
    // from its top or in its middle (IRenderer::CreateTextBox).
    enum class Fit { Centre, Box, BoxMiddle };

    TextLabel(const std::shared_ptr<RenderDevice>& device, std::wstring text,
              const std::shared_ptr<Bitmap>& image, int x, int y, int width, int height, int points,
              bool bold, Fit fit = Fit::Centre);
    ~TextLabel() override;
    TextLabel(const TextLabel&) = delete;
    TextLabel& operator=(const TextLabel&) = delete;

    std::wstring GetName() const override;
    void Render() override;
    void OnDeviceReset() override;
    void SetVisible(bool visible) override;
    bool IsVisible() const override;
    void SetAlpha(int alpha) override;
    int GetAlpha() const override;
    // Still once its texture is whole in the current context (or when it draws nothing).
    bool IsStill() const override;
    bool IsEmpty() const;
    int X() const;
    int Y() const;
    int Width() const;
    int Height() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace Engine::Graphics::Render
