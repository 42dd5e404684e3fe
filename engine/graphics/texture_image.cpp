/*
 * Fills a texture from a kept image over repeated Prepare calls: each one sends the rows that
 * UploadRows takes and advances uploadedRows_ until it reaches the image height. When the device
 * no longer holds the texture as current, the count goes back to 0 and a new texture is acquired.
 */
#include "engine/graphics/texture_image.h"

#include <algorithm>

namespace Engine::Graphics::Render {

bool TextureImage::Prepare(RenderDevice& device, bool smooth) {
    if (image_.isNull()) {
        return false;
    }
    if (!device.IsCurrent(texture_)) {
        // A texture of a lost context died with it; start again from the kept image.
        texture_ = {};
        uploadedRows_ = 0;
        const int limit = std::min(MaxSide, std::max(device.MaxTextureSize(), 1));
        if (image_.width() > limit || image_.height() > limit) {
            // Each side is capped separately: with a limit of 8192, 10000x4000 becomes 8192x4000.
            // The result replaces image_, so uploadedRows_ counts rows of the scaled image.
            image_ =
                image_.scaled(std::min(image_.width(), limit), std::min(image_.height(), limit),
                              Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        texture_ = device.AcquireTexture(image_.width(), image_.height(), smooth);
    }
    if (uploadedRows_ < image_.height()) {
        uploadedRows_ += device.UploadRows(texture_, image_, uploadedRows_);
    }
    return uploadedRows_ >= image_.height();
}

bool TextureImage::IsUploaded(const RenderDevice& device) const {
    return !image_.isNull() && device.IsCurrent(texture_) && uploadedRows_ >= image_.height();
}

void TextureImage::Release(RenderDevice& device) {
    device.ReleaseTexture(texture_);
    texture_ = {};
    uploadedRows_ = 0;
}

}  // namespace Engine::Graphics::Render
