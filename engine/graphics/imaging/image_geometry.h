#pragma once
// The size arithmetic of the image processor: fitting a picture into a box and the orientation
// that a photo file records. Pure functions, safe from any thread.
#include <cstdint>

namespace Engine::Graphics::Imaging {

// Flag bit 0: never enlarge (the scale is at most 1.0).
constexpr std::uint32_t NeverEnlarge = 1;

struct ImageSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

// The scale is the smaller of max_width / width and max_height / height (at most 1.0 under
// NeverEnlarge); the side that sets the scale fills its box side exactly, the other is its source
// side times the scale, truncated; every side is at least 1 pixel. An empty source gives 0 x 0.
ImageSize FitSize(ImageSize source, std::uint32_t max_width, std::uint32_t max_height,
                  std::uint32_t flags);

// True when the source box holds more than limit pixels.
bool ExceedsPixelLimit(ImageSize source, std::uint64_t limit);

}  // namespace Engine::Graphics::Imaging
