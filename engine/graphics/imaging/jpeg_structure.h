#pragma once
// Tells whether a JPEG stream is whole: its marker segments and entropy-coded data run without a
// gap from the start-of-image marker to an end-of-image marker. The decoder fills a cut-off file
// with grey and reports success, so the image processor asks this first. Pure, any thread.
#include <cstddef>
#include <cstdint>

namespace Engine::Graphics::Imaging {

bool IsJpeg(const std::uint8_t* data, std::size_t size);

// False for a stream that ends before its end-of-image marker or whose segments overrun it.
bool IsCompleteJpeg(const std::uint8_t* data, std::size_t size);

}  // namespace Engine::Graphics::Imaging
