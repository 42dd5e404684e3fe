#pragma once
// Sample photos made in memory: a colour gradient encoded as a baseline JPEG with libjpeg, and the
// encoder itself for pictures drawn elsewhere. Throws std::runtime_error when the encoder fails,
// the size is not positive or the pixels do not match the size.
#include <string>
#include <vector>

namespace lumivale::service {

std::string make_jpeg(int width, int height, unsigned seed, int quality = 85);

// Encodes width x height pixels of 8-bit RGB, rows top to bottom.
std::string encode_jpeg(int width, int height, const std::vector<unsigned char>& rgb,
                        int quality = 85);

}  // namespace lumivale::service
