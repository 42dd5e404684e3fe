#pragma once
// A JPEG file decoded with libjpeg-turbo as it is read, in small pieces: the header (size,
// recorded orientation, resolution) on construction, then one decode at the smallest M/8 scale
// (M = 1..8) that is not below the wanted size, straight into 3-byte RGB rows that stream into an
// area average. CMYK files are turned into RGB row by row. A file that ends before its
// end-of-image marker is damaged (the library alone would fill the rest with grey). Belongs to
// one thread; nothing is thrown: a failure makes valid() or Decode() false.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/graphics/imaging/area_resampler.h"
#include "engine/graphics/imaging/bitmap.h"
#include "engine/graphics/imaging/image_geometry.h"
#include "engine/graphics/imaging/source_file.h"

namespace Engine::Graphics::Imaging {

class JpegDecoder {
public:
    // True when the file starts as a JPEG stream does.
    static bool Recognizes(const SourceFile& file);

    // The file must stay open for the decoder's life.
    explicit JpegDecoder(const SourceFile& file);
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // True when the header was read.
    bool valid() const { return valid_; }
    // The stored size, before the orientation is applied.
    ImageSize stored() const { return stored_; }
    int orientation() const { return orientation_; }
    // The recorded resolution in dots per inch (96 when the file records none).
    double dpi_x() const { return dpi_x_; }
    double dpi_y() const { return dpi_y_; }

    // The stored picture scaled to size (at most the stored size on both sides; not turned),
    // line by line into the sink. Once per decoder.
    bool Decode(ImageSize size, LineSink& sink);
    // The same into a bitmap, with the file's resolution.
    bool Decode(ImageSize size, Bitmap& out);

private:
    struct State;
    bool ReadHeader();
    bool ReadRows(ImageSize size, LineSink& sink);

    std::unique_ptr<State> state_;
    bool valid_ = false;
    ImageSize stored_;
    int orientation_ = 1;
    double dpi_x_ = 96.0;
    double dpi_y_ = 96.0;
};

}  // namespace Engine::Graphics::Imaging
