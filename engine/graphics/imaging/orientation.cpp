/*
 * Finds the orientation recorded in a JPEG's Exif segment and rearranges a decoded bitmap to match
 * it. ExifOrientation walks the first TIFF directory through TiffReader, whose checked reads turn
 * damaged data into orientation 1, meaning upright. Orient then copies the pixels in the order
 * that the orientation's entry in a table of walks gives.
 */
#include "engine/graphics/imaging/orientation.h"

#include <cstring>

namespace Engine::Graphics::Imaging {

namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;

// Reads 16- and 32-bit values of a TIFF block in its byte order, refusing reads past its end.
class TiffReader {
public:
    TiffReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // Must succeed before any other read, since it sets the byte order they use. The 8 bytes
    // required cover the whole TIFF header, including the directory offset at 4.
    bool ByteOrder() {
        if (size_ >= 8 && std::memcmp(data_, "II\x2A\0", 4) == 0) {
            little_ = true;
            return true;
        }
        return size_ >= 8 && std::memcmp(data_, "MM\0\x2A", 4) == 0;
    }
    bool U16(std::size_t at, std::uint32_t& value) const {
        // Compares by subtraction, so a huge offset from the file cannot wrap around and pass.
        if (at > size_ || size_ - at < 2) {
            return false;
        }
        const std::uint32_t a = data_[at];
        const std::uint32_t b = data_[at + 1];
        value = little_ ? (a | b << 8) : (a << 8 | b);
        return true;
    }
    bool U32(std::size_t at, std::uint32_t& value) const {
        std::uint32_t low = 0;
        std::uint32_t high = 0;
        // The half that comes first in the file is the low one in little-endian data and the high
        // one otherwise: 08 00 00 00 and 00 00 00 08 both give 8 in their own order.
        if (!U16(at, little_ ? low : high) || !U16(at + 2, little_ ? high : low)) {
            return false;
        }
        value = high << 16 | low;
        return true;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    bool little_ = false;
};

}  // namespace

int ExifOrientation(const std::uint8_t* data, std::size_t size) {
    constexpr char kHeader[] = "Exif\0";  // with the array's own NUL: "Exif" and two zeros
    if (size < sizeof kHeader || std::memcmp(data, kHeader, sizeof kHeader) != 0) {
        return 1;
    }
    // Offsets inside the block count from the TIFF header, so the reader starts just past the Exif
    // prefix.
    TiffReader tiff(data + sizeof kHeader, size - sizeof kHeader);
    std::uint32_t directory = 0;
    std::uint32_t entries = 0;
    if (!tiff.ByteOrder() || !tiff.U32(4, directory) || !tiff.U16(directory, entries)) {
        return 1;
    }
    constexpr std::size_t kEntrySize = 12;
    for (std::uint32_t i = 0; i < entries; ++i) {
        // Entries follow the directory's 2-byte count: with the directory at 8 they start at 10,
        // 22, 34. Each holds its tag at 0, type at 2 and value at 8; a short fills the first two
        // bytes of the value field in either byte order. A count larger than the data ends in a
        // refused read.
        const std::size_t entry = std::size_t{directory} + 2 + i * kEntrySize;
        std::uint32_t tag = 0;
        std::uint32_t type = 0;
        std::uint32_t value = 0;
        if (!tiff.U16(entry, tag) || !tiff.U16(entry + 2, type) || !tiff.U16(entry + 8, value)) {
            return 1;
        }
        if (tag == kOrientationTag) {
            return type == kShortType && value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
        }
    }
    return 1;
}

Bitmap Orient(Bitmap stored, int orientation) {
    if (orientation < 2 || orientation > 8) {
        return stored;
    }
    // Each shown pixel (x, y) is the stored pixel origin + x * step_x + y * step_y (in pixels).
    const std::int64_t w = stored.width;
    const std::int64_t h = stored.height;
    struct Walk {
        std::int64_t origin, step_x, step_y;
    };
    // For orientation 6 and a stored 3x2 picture, the walk is origin 3, step_x -3, step_y 1: the
    // shown 2x3 picture takes stored pixels 3 0, then 4 1, then 5 2, a quarter turn clockwise.
    const Walk walks[8] = {
        {0, 1, w}, {w - 1, -1, w},       {h * w - 1, -1, -w}, {(h - 1) * w, 1, -w},
        {0, w, 1}, {(h - 1) * w, -w, 1}, {h * w - 1, -w, -1}, {w - 1, w, -1}};
    const Walk& walk = walks[orientation - 1];
    Bitmap shown;
    // Sides and resolutions swap together, so the picture keeps its physical size when turned.
    shown.width = TurnsSides(orientation) ? stored.height : stored.width;
    shown.height = TurnsSides(orientation) ? stored.width : stored.height;
    shown.dpi_x = TurnsSides(orientation) ? stored.dpi_y : stored.dpi_x;
    shown.dpi_y = TurnsSides(orientation) ? stored.dpi_x : stored.dpi_y;
    shown.pixels.resize(stored.pixels.size());
    std::uint8_t* out = shown.pixels.data();
    const std::uint8_t* in = stored.pixels.data();
    for (std::int64_t y = 0; y < shown.height; ++y) {
        const std::int64_t row = walk.origin + y * walk.step_y;
        for (std::int64_t x = 0; x < shown.width; ++x, out += 3) {
            std::memcpy(out, in + (row + x * walk.step_x) * 3, 3);
        }
    }
    return shown;
}

}  // namespace Engine::Graphics::Imaging
