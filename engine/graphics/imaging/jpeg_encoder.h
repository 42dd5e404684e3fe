#pragma once
// Encodes a picture as a baseline JPEG (4:2:0 chroma, the given quality, the resolution in dots
// per inch) with libjpeg-turbo, into memory, taking its lines one at a time as they are made.
// Belongs to one thread; nothing is thrown: a failure of the encoder makes Finish() empty.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/graphics/imaging/area_resampler.h"
#include "engine/graphics/imaging/bitmap.h"
#include "engine/graphics/imaging/image_geometry.h"

namespace Engine::Graphics::Imaging {

// An encoded JPEG file in memory, freed with the C library; empty after a failure.
struct EncodedJpeg {
    // Frees the encoder's output buffer.
    struct Free {
        void operator()(unsigned char* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<unsigned char, Free> bytes;
    std::size_t size = 0;
};

// Encodes lines as they come into a JPEG in memory; one thread, never throws.
class JpegEncoder final : public LineSink {
public:
    JpegEncoder(ImageSize size, int quality, double dpi_x, double dpi_y);
    ~JpegEncoder() override;
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    // The next of size.height lines, size.width * 3 bytes.
    void Line(const std::uint8_t* rgb) override;
    // The encoded file once every line is in; empty after any failure.
    EncodedJpeg Finish();

private:
    struct State;
    bool Start(ImageSize size, int quality, double dpi_x, double dpi_y);

    std::unique_ptr<State> state_;
    bool failed_ = false;
};

// The whole bitmap encoded at once.
EncodedJpeg EncodeJpeg(const Bitmap& bitmap, int quality);

}  // namespace Engine::Graphics::Imaging
