#pragma once
// Area-average scaling of 24-bit RGB rows, fed one source row at a time so that a decoder can
// stream into it: every output pixel is the mean of the source area it covers, with each source
// pixel weighted by its exact overlap (integer arithmetic, rounded once at the end). Works in
// both directions (an enlarged side repeats pixels). Sources up to 2^24 pixels wide. Belongs to
// one thread; does not throw after construction.
#include <cstdint>
#include <vector>

#include "engine/graphics/imaging/bitmap.h"
#include "engine/graphics/imaging/image_geometry.h"

namespace Engine::Graphics::Imaging {

class AreaResampler {
public:
    // out receives to.width * to.height * 3 bytes; it must stay valid while rows are added.
    AreaResampler(ImageSize from, ImageSize to, std::uint8_t* out);

    // Adds the next of from.height source rows (from.width * 3 bytes).
    void AddRow(const std::uint8_t* row);

private:
    void AddShare(std::uint64_t share);
    void FinishLine();

    ImageSize from_;
    ImageSize to_;
    std::uint8_t* out_;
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
