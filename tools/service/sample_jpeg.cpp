#include "tools/service/sample_jpeg.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace lumivale::service {

std::string make_jpeg(int width, int height, unsigned seed, int quality) {
    if (width <= 0 || height <= 0) {
        throw std::runtime_error("make_jpeg: the size must be positive");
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
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const unsigned r0 = (seed * 97u) % 256u;
    const unsigned g0 = (seed * 57u + 80u) % 256u;
    const unsigned b0 = (seed * 31u + 160u) % 256u;
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    while (info.next_scanline < info.image_height) {
        const unsigned y = info.next_scanline;
        for (unsigned x = 0; x < static_cast<unsigned>(width); ++x) {
            row[x * 3] =
                static_cast<unsigned char>((r0 + x * 255u / static_cast<unsigned>(width)) % 256u);
            row[x * 3 + 1] =
                static_cast<unsigned char>((g0 + y * 255u / static_cast<unsigned>(height)) % 256u);
            row[x * 3 + 2] = static_cast<unsigned char>((b0 + (x ^ y)) % 256u);
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

JpegSize jpeg_size(const std::string& bytes) {
    const auto byte = [&bytes](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
    std::size_t at = 2;
    while (at + 9 < bytes.size() && byte(at) == 0xFF) {
        const unsigned marker = byte(at + 1);
        if (marker >= 0xC0 && marker <= 0xC3) {
            return {(byte(at + 7) << 8) | byte(at + 8), (byte(at + 5) << 8) | byte(at + 6)};
        }
        at += 2 + ((static_cast<std::size_t>(byte(at + 2)) << 8) | byte(at + 3));
    }
    return {};
}

}  // namespace lumivale::service
