/*
 * Feeds one image to a texture over as many frames as the upload budget needs. SetImage starts the
 * work, Prepare is called once a frame until it returns true and lets the image go, and Release
 * hands the texture back. After a lost context IsUploaded turns false, and Prepare can start over
 * only while the image is still held.
 */
#include "engine/graphics/qt/texture_image.h"

#include <algorithm>

namespace Engine::Graphics::Render {

void TextureImage::SetImage(QImage image, TextureFormat format) {
    // texture_ is kept, so Prepare can refill it when size and format match.
    image_ = std::move(image);
    format_ = format;
    uploadedRows_ = 0;
    complete_ = false;
}

bool TextureImage::Prepare(RenderDevice& device, bool smooth) {
    if (image_.isNull()) {
        return IsUploaded(device);
    }
    // Plane images are made within the limit by their owner.
    const int limit = std::min(MaxSide, std::max(device.MaxTextureSize(), 1));
    if (format_ == TextureFormat::Rgba && (image_.width() > limit || image_.height() > limit)) {
        // Each side is limited on its own: at 8192, an image of 10000 x 4000 becomes 8192 x 4000.
        image_ = image_.scaled(std::min(image_.width(), limit), std::min(image_.height(), limit),
                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (!device.IsCurrent(texture_) || texture_.Width != image_.width() ||
        texture_.Height != image_.height() || texture_.Format != format_) {
        // A texture of a lost context died with it; one of another size goes back to the pool.
        if (device.IsCurrent(texture_)) {
            device.ReleaseTexture(texture_);
        }
        texture_ = device.AcquireTexture(image_.width(), image_.height(), smooth, format_);
        // When the context was lost halfway, the rows already sent went with the old texture.
        uploadedRows_ = 0;
    }
    uploadedRows_ += device.UploadRows(texture_, image_, uploadedRows_);
    if (uploadedRows_ < image_.height()) {
        return false;
    }
    complete_ = true;
    device.Dispose(std::move(image_));
    image_ = QImage();
    return true;
}

bool TextureImage::IsUploaded(const RenderDevice& device) const {
    return complete_ && device.IsCurrent(texture_);
}

void TextureImage::Release(RenderDevice& device) {
    device.ReleaseTexture(texture_);
    texture_ = {};
    uploadedRows_ = 0;
    complete_ = false;
}

}  // namespace Engine::Graphics::Render
