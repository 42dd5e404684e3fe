#pragma once
// A 24-bit RGB picture: rows from the top, three bytes a pixel (red first), no row padding, with
// its resolution. A plain value; the image processor's pictures between decoding and encoding.
#include <cstdint>
#include <vector>

namespace Engine::Graphics::Imaging {

struct Bitmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
    double dpi_x = 96.0;
    double dpi_y = 96.0;
};

}  // namespace Engine::Graphics::Imaging
