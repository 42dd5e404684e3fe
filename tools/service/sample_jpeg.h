#pragma once
// Sample photos made in memory: a colour gradient encoded as a baseline JPEG with libjpeg, the
// encoder itself for pictures drawn elsewhere, and the frame size of a JPEG, for checking what a
// client sent. Throws std::runtime_error when the encoder fails, the size is not positive or the
// pixels do not match the size.
#include <string>
#include <vector>

namespace lumivale::service {

std::string make_jpeg(int width, int height, unsigned seed, int quality = 85);

// Encodes width x height pixels of 8-bit RGB, rows top to bottom.
std::string encode_jpeg(int width, int height, const std::vector<unsigned char>& rgb,
                        int quality = 85);

struct JpegSize {
    int width = 0;
    int height = 0;
    bool operator==(const JpegSize&) const = default;
};

// The frame size of a JPEG read from its start-of-frame marker; 0 x 0 when there is none.
JpegSize jpeg_size(const std::string& bytes);

}  // namespace lumivale::service
