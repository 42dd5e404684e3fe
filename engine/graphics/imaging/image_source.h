#pragma once
// A source image file opened for one scaling: mapped, its format and size read from its header,
// checked (known format, at most the pixel limit, a JPEG not cut off) before anything is decoded.
// Decoding applies the orientation the file records; a full-size decode that the decoder's memory
// limit refuses fails as out of memory. Belongs to the calling thread; every failure
// throws core::invalid_operation_exception "Cannot load the image '<path>': <reason>".
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <cstdint>
#include <string>

#include "engine/graphics/imaging/image_geometry.h"
#include "engine/graphics/imaging/mapped_file.h"

namespace Engine::Graphics::Imaging {

class ImageSource {
public:
    ImageSource(const std::wstring& path, std::uint64_t pixel_limit);

    // The size as shown: width and height swapped when the recorded orientation turns by 90°.
    ImageSize ShownSize() const { return shown_; }

    // The whole image scaled smoothly to the given shown size; a JPEG is decoded at the smallest
    // of its reduced scales that is still at least that size, then scaled the rest of the way.
    QImage Decode(ImageSize shown_size);

private:
    [[noreturn]] void Fail(const std::string& reason) const;

    std::wstring path_;
    MappedFile file_;
    QByteArray bytes_;
    QBuffer buffer_;
    QImageReader reader_;
    ImageSize stored_;
    ImageSize shown_;
    bool turned_ = false;
    bool jpeg_ = false;
};

}  // namespace Engine::Graphics::Imaging
