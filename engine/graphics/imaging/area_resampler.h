#pragma once
// Area-average scaling of 24-bit RGB rows, fed one source row at a time so that a decoder can
// stream into it, and giving each output line to a sink as soon as it is complete (so that an
// encoder can stream out of it): every output pixel is the mean of the source area it covers, with
// each source pixel weighted by its exact overlap (integer arithmetic, rounded once at the end).
// Works in both directions (an enlarged side repeats pixels). Sources up to 2^24 pixels wide.
// Belongs to one thread; does not throw after construction.
#include <cstdint>
#include <vector>

#include "engine/graphics/imaging/bitmap.h"
#include "engine/graphics/imaging/image_geometry.h"

namespace Engine::Graphics::Imaging {

// Receives the lines of a picture from the top, three bytes a pixel. Must not throw.
class LineSink {
public:
    virtual ~LineSink() = default;
    virtual void Line(const std::uint8_t* rgb) = 0;
};

// A sink that fills a bitmap of the size it was made with.
class BitmapSink final : public LineSink {
public:
    explicit BitmapSink(Bitmap& bitmap) : bitmap_(bitmap) {}
    void Line(const std::uint8_t* rgb) override;

private:
    Bitmap& bitmap_;
    std::size_t filled_ = 0;
};

// Scales rows streamed in by area averaging and hands out finished lines; one thread.
class AreaResampler {
public:
    // The sink gets to.height lines of to.width pixels; it must outlive the resampler's use.
    AreaResampler(ImageSize from, ImageSize to, LineSink& sink);

    // Adds the next of from.height source rows (from.width * 3 bytes).
    void AddRow(const std::uint8_t* row);

private:
    void AddShare(std::uint64_t share);
    void FinishLine();

    ImageSize from_;
    ImageSize to_;
    LineSink& sink_;
    std::vector<std::uint8_t> line_pixels_;
    // Per output column: its first source column and the end of its weights in weights_.
    std::vector<std::uint32_t> first_;
    std::vector<std::uint32_t> weights_end_;
    std::vector<std::uint32_t> weights_;
    std::vector<std::uint32_t> across_;  // the current source row, scaled across
    std::vector<std::uint64_t> sums_;    // the output line being built
    double norm_;
    std::uint32_t source_row_ = 0;
    std::uint32_t line_ = 0;
};

// The whole bitmap scaled to size the same way, with its resolution.
Bitmap ScaleBitmap(const Bitmap& bitmap, ImageSize size);

}  // namespace Engine::Graphics::Imaging
