#pragma once
// An image kept in memory together with its texture (private to the engine): the texture is
// uploaded from the image a part per frame within the device's budget, and uploaded again when
// the context it lived in was lost. Rendering thread only, except Release, which any thread may
// call (it goes through the device's deletion queue).
#include <QImage>

#include "engine/graphics/render_device.h"

namespace Engine::Graphics::Render {

class TextureImage {
public:
    // Images wider or taller than this are scaled down for their texture.
    static constexpr int MaxSide = 8192;

    TextureImage() = default;
    explicit TextureImage(QImage image) : image_(std::move(image)) {}

    void SetImage(QImage image) { image_ = std::move(image); }
    bool HasImage() const { return !image_.isNull(); }
    // Uploads what the budget allows; true once the whole image is in a live texture.
    bool Prepare(RenderDevice& device, bool smooth);
    bool IsUploaded(const RenderDevice& device) const;
    const GLTexture& Texture() const { return texture_; }
    void Release(RenderDevice& device);

private:
    QImage image_;
    GLTexture texture_;
    int uploadedRows_ = 0;
};

}  // namespace Engine::Graphics::Render
