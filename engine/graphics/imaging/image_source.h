#pragma once
// A source image file opened for one scaling: its format and size read from its header and
// checked (known format, at most the pixel limit) before anything is decoded. JPEG files are
// read in pieces and decoded by libjpeg-turbo, scaled while they stream in (a file cut off is
// damaged); other formats go to the registered readers (other_formats.h). Decoding applies the
// orientation the file records; a full-size decode above the readers' memory limit fails as out
// of memory. Belongs to the calling thread; every failure throws
// core::invalid_operation_exception "Cannot load the image '<path>': <reason>".
#include <cstdint>
#include <memory>
#include <string>

#include "engine/graphics/imaging/bitmap.h"
#include "engine/graphics/imaging/image_geometry.h"
#include "engine/graphics/imaging/jpeg_decoder.h"
#include "engine/graphics/imaging/other_formats.h"
#include "engine/graphics/imaging/source_file.h"

namespace Engine::Graphics::Imaging {

class ImageSource {
public:
    ImageSource(const std::wstring& path, std::uint64_t pixel_limit);

    // The size as shown: width and height swapped when the recorded orientation turns by 90°.
    ImageSize ShownSize() const { return shown_; }

    // The whole image at the given shown size. Shrinking is an area average; a JPEG is decoded at
    // the smallest of its reduced scales that is still at least that size. Enlarging scales the
    // full-size picture smoothly.
    Bitmap Decode(ImageSize shown_size);

    // True when the picture can stream at that shown size: an upright JPEG, shrunk.
    bool CanStream(ImageSize shown_size) const;
    // The picture at that shown size line by line into the sink, never held whole.
    void Stream(ImageSize shown_size, LineSink& sink);
    // The recorded resolution in dots per inch.
    double DpiX() const { return jpeg_ ? jpeg_->dpi_x() : 96.0; }
    double DpiY() const { return jpeg_ ? jpeg_->dpi_y() : 96.0; }

private:
    void OpenOtherFormat();
    // The full-size picture as shown, or at the stored size given when shrink is set.
    Bitmap DecodeStored(ImageSize stored_size, bool shrink);
    [[noreturn]] void Fail(const std::string& reason) const;

    std::wstring path_;
    SourceFile file_;
    std::unique_ptr<JpegDecoder> jpeg_;
    std::unique_ptr<FormatReader> other_;
    ImageSize stored_;
    ImageSize shown_;
    bool turned_ = false;
};

}  // namespace Engine::Graphics::Imaging
