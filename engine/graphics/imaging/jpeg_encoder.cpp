#include "engine/graphics/imaging/jpeg_encoder.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <cmath>

#include "engine/graphics/imaging/jpeg_failure.h"

namespace Engine::Graphics::Imaging {

namespace {

constexpr unsigned kDotsPerInch = 1;

UINT16 Density(double dpi) {
    return static_cast<UINT16>(std::clamp(std::lround(dpi), 1L, 65535L));
}

// Every object the libjpeg calls here may jump past lives in the caller.
bool Compress(jpeg_compress_struct& info, JpegFailure& failure, const Bitmap& bitmap, int quality,
              unsigned char** bytes, unsigned long* size) {
    if (setjmp(failure.jump) != 0) {
        return false;
    }
    jpeg_mem_dest(&info, bytes, size);
    info.image_width = bitmap.width;
    info.image_height = bitmap.height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.density_unit = kDotsPerInch;
    info.X_density = Density(bitmap.dpi_x);
    info.Y_density = Density(bitmap.dpi_y);
    jpeg_start_compress(&info, TRUE);
    const std::size_t stride = std::size_t{bitmap.width} * 3;
    while (info.next_scanline < info.image_height) {
        // libjpeg only reads the rows it is given.
        JSAMPROW row =
            const_cast<std::uint8_t*>(bitmap.pixels.data()) + info.next_scanline * stride;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

}  // namespace

EncodedJpeg EncodeJpeg(const Bitmap& bitmap, int quality) {
    // A buffer larger than the raw pixels, so that the encoder never has to grow it (growing
    // leaves the library's own buffer, which a failure would strand).
    const std::size_t room = std::size_t{bitmap.width} * bitmap.height * 3 + 65536;
    EncodedJpeg result;
    result.bytes.reset(static_cast<unsigned char*>(std::malloc(room)));
    if (!result.bytes) {
        return result;
    }
    jpeg_compress_struct info{};
    JpegFailure failure;
    info.err = failure.Install();
    jpeg_create_compress(&info);
    unsigned char* bytes = result.bytes.get();
    unsigned long size = room;
    const bool done = Compress(info, failure, bitmap, quality, &bytes, &size);
    jpeg_destroy_compress(&info);
    if (done && bytes != result.bytes.get()) {
        result.bytes.reset(bytes);
    }
    result.size = done ? size : 0;
    return result;
}

}  // namespace Engine::Graphics::Imaging
