#pragma once
// Encodes a bitmap as a baseline JPEG (4:2:0 chroma, the given quality, the bitmap's resolution
// in dots per inch) with libjpeg-turbo, into memory. Any thread; nothing is thrown: a failure of
// the encoder gives an empty result.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/graphics/imaging/bitmap.h"

namespace Engine::Graphics::Imaging {

struct EncodedJpeg {
    struct Free {
        void operator()(unsigned char* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<unsigned char, Free> bytes;
    std::size_t size = 0;
};

EncodedJpeg EncodeJpeg(const Bitmap& bitmap, int quality);

}  // namespace Engine::Graphics::Imaging
