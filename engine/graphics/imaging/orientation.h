#pragma once
// The orientation a photo file records (EXIF tag 0x0112, values 1-8 as the EXIF standard numbers
// them: 1 upright, 2-4 mirrored or turned by 180°, 5-8 turned by 90°) and turning a stored
// picture into the picture as shown. Pure functions, any thread; damaged data counts as upright.
#include <cstddef>
#include <cstdint>

#include "engine/graphics/imaging/bitmap.h"

namespace Engine::Graphics::Imaging {

// The orientation in the payload of an APP1 segment ("Exif\0\0" and a TIFF block); 1 when the
// segment holds none or is damaged.
int ExifOrientation(const std::uint8_t* data, std::size_t size);

// True when the orientation swaps width and height.
constexpr bool TurnsSides(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

// The stored picture as shown under the orientation (itself for 1 or an unknown value).
Bitmap Orient(Bitmap stored, int orientation);

}  // namespace Engine::Graphics::Imaging
