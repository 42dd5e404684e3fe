/*
 * Draws a seeded colour gradient and compresses it in memory, compresses pixels supplied by a
 * caller, and reads the frame size back out of finished bytes. The gradient maker fills a packed
 * RGB buffer and hands it to the encoder, while the size reader walks the marker segments by
 * itself without libjpeg.
 */
#include "tools/service/sample_jpeg.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace lumivale::service {

std::string encode_jpeg(int width, int height, const std::vector<unsigned char>& rgb, int quality) {
    if (width <= 0 || height <= 0) {
        throw std::runtime_error("make_jpeg: the size must be positive");
    }
    const auto row_size = static_cast<std::size_t>(width) * 3;
    // libjpeg reads whole rows through a bare pointer, so a shorter buffer would be read past its
    // end.
    if (rgb.size() != row_size * static_cast<std::size_t>(height)) {
        throw std::runtime_error("encode_jpeg: the pixels do not match the size");
    }
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    // libjpeg's default error exit ends the process; the inputs here cannot trigger it.
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first. They also set a
    // quality, so jpeg_set_quality has to follow.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // libjpeg takes non-const rows but only reads them.
        JSAMPROW pointer = const_cast<unsigned char*>(rgb.data()) + info.next_scanline * row_size;
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    // buffer and size are final only after jpeg_finish_compress. libjpeg allocated the buffer and
    // jpeg_destroy_compress does not release it, hence the copy and the separate free.
    std::string out(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

std::string make_jpeg(int width, int height, unsigned seed, int quality) {
    if (width <= 0 || height <= 0) {
        throw std::runtime_error("make_jpeg: the size must be positive");
    }
    const unsigned r0 = (seed * 97u) % 256u;
    const unsigned g0 = (seed * 57u + 80u) % 256u;
    const unsigned b0 = (seed * 31u + 160u) % 256u;
    const auto w = static_cast<unsigned>(width);
    const auto h = static_cast<unsigned>(height);
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
    for (unsigned y = 0; y < h; ++y) {
        unsigned char* row = rgb.data() + static_cast<std::size_t>(y) * w * 3;
        for (unsigned x = 0; x < w; ++x) {
            // Sums wrap at 256. For seed 1 in a 4 x 4 picture, the pixel x=3, y=2 gets red
            // 97+191=288, so 32, green 137+127=264, so 8, and blue 191+1=192.
            row[x * 3] = static_cast<unsigned char>((r0 + x * 255u / w) % 256u);
            row[x * 3 + 1] = static_cast<unsigned char>((g0 + y * 255u / h) % 256u);
            row[x * 3 + 2] = static_cast<unsigned char>((b0 + (x ^ y)) % 256u);
        }
    }
    return encode_jpeg(width, height, rgb, quality);
}

JpegSize jpeg_size(const std::string& bytes) {
    const auto byte = [&bytes](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    std::size_t at = 2;
    // Starts behind the two-byte start marker. The bound keeps at + 8, the furthest byte read
    // below, inside the string.
    while (at + 9 < bytes.size() && byte(at) == 0xFF) {
        const unsigned marker = byte(at + 1);
        if (marker >= 0xC0 && marker <= 0xC3) {
            return {(byte(at + 7) << 8) | byte(at + 8), (byte(at + 5) << 8) | byte(at + 6)};
        }
        // A segment's length counts its own two bytes but not the marker's, so a length of 16 at
        // offset 2 leads to 20.
        at += 2 + ((static_cast<std::size_t>(byte(at + 2)) << 8) | byte(at + 3));
    }
    return {};
}

}  // namespace lumivale::service
