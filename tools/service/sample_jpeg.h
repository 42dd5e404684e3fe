#pragma once
// Sample photos made in memory: a colour gradient encoded as a baseline JPEG with libjpeg.
// Throws std::runtime_error when the encoder fails or the size is not positive.
#include <string>

namespace lumivale::service {

std::string make_jpeg(int width, int height, unsigned seed, int quality = 85);

}  // namespace lumivale::service
