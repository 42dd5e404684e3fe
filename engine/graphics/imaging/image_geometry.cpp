#include "engine/graphics/imaging/image_geometry.h"

#include <algorithm>

namespace Engine::Graphics::Imaging {

namespace {

// side * numerator / denominator, truncated, at least 1; exact in 64-bit integers.
std::uint32_t ScaledSide(std::uint32_t side, std::uint32_t numerator, std::uint32_t denominator) {
    const std::uint64_t scaled = std::uint64_t{side} * numerator / denominator;
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(scaled, 1));
}

}  // namespace

ImageSize FitSize(ImageSize source, std::uint32_t max_width, std::uint32_t max_height,
                  std::uint32_t flags) {
    if (source.width == 0 || source.height == 0) {
        return {};
    }
    if ((flags & NeverEnlarge) != 0 && max_width >= source.width && max_height >= source.height) {
        return source;
    }
    // The side whose ratio is smaller (the width on a tie) fills its box side exactly; products
    // of two 32-bit values fit in 64 bits, so the comparison is exact.
    const std::uint64_t width_ratio = std::uint64_t{max_width} * source.height;
    const std::uint64_t height_ratio = std::uint64_t{max_height} * source.width;
    if (width_ratio <= height_ratio) {
        return {std::max<std::uint32_t>(max_width, 1),
                ScaledSide(source.height, max_width, source.width)};
    }
    return {ScaledSide(source.width, max_height, source.height),
            std::max<std::uint32_t>(max_height, 1)};
}

bool ExceedsPixelLimit(ImageSize source, std::uint64_t limit) {
    return std::uint64_t{source.width} * source.height > limit;
}

}  // namespace Engine::Graphics::Imaging
