#pragma once
// A texture and, while it is being uploaded, its image in memory (private to the engine): the
// texture is uploaded from the image a part per frame within the device's budget, and the image
// is let go as soon as the whole of it is in the texture (freed on a loader thread, off the
// frame). When the context is lost with the texture, NeedsImage tells the owner to give the image
// again (decoded or drawn anew). Rendering thread only, except Release, which any thread may call
// (it goes through the device's deletion queue).
#include <QImage>

#include "engine/graphics/qt/render_device.h"

namespace Engine::Graphics::Render {

class TextureImage {
public:
    // Images wider or taller than this are scaled down for their texture.
    static constexpr int MaxSide = 8192;

    // The image to upload next (a plane image for Planes); a texture made from an earlier image is
    // uploaded again.
    void SetImage(QImage image, TextureFormat format = TextureFormat::Rgba);
    bool HasImage() const { return !image_.isNull(); }
    // True when there is neither a live texture nor an image to make one from.
    bool NeedsImage(const RenderDevice& device) const {
        return image_.isNull() && !IsUploaded(device);
    }
    // Uploads what the budget allows; true once the whole image is in a live texture.
    bool Prepare(RenderDevice& device, bool smooth);
    bool IsUploaded(const RenderDevice& device) const;
    const GLTexture& Texture() const { return texture_; }
    void Release(RenderDevice& device);

private:
    QImage image_;
    TextureFormat format_ = TextureFormat::Rgba;
    GLTexture texture_;
    int uploadedRows_ = 0;
    bool complete_ = false;
};

}  // namespace Engine::Graphics::Render
