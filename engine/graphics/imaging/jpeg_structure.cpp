#include "engine/graphics/imaging/jpeg_structure.h"

#include <cstring>

namespace Engine::Graphics::Imaging {

namespace {

constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kStartOfScan = 0xDA;

// Markers without a length field: start and end of image, the restart markers and TEM.
bool StandsAlone(std::uint8_t marker) {
    return marker == kStartOfImage || marker == kEndOfImage || marker == 0x01 ||
           (marker >= 0xD0 && marker <= 0xD7);
}

// The position just after the entropy-coded data that starts at pos: the next 0xFF that begins
// a marker other than a stuffed byte or a restart marker; size when the data runs to the end.
std::size_t SkipEntropyData(const std::uint8_t* data, std::size_t size, std::size_t pos) {
    while (pos < size) {
        const void* found = std::memchr(data + pos, 0xFF, size - pos);
        if (found == nullptr) {
            return size;
        }
        pos = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - data);
        if (pos + 1 >= size) {
            return size;
        }
        const std::uint8_t next = data[pos + 1];
        if (next == 0x00 || next == 0xFF || (next >= 0xD0 && next <= 0xD7)) {
            pos += next == 0xFF ? 1 : 2;
            continue;
        }
        return pos;
    }
    return size;
}

}  // namespace

bool IsJpeg(const std::uint8_t* data, std::size_t size) {
    return size >= 3 && data[0] == 0xFF && data[1] == kStartOfImage && data[2] == 0xFF;
}

bool IsCompleteJpeg(const std::uint8_t* data, std::size_t size) {
    if (!IsJpeg(data, size)) {
        return false;
    }
    std::size_t pos = 2;
    while (pos + 1 < size) {
        if (data[pos] != 0xFF) {  // stray bytes before a marker, as the decoder skips them
            const void* found = std::memchr(data + pos, 0xFF, size - pos);
            if (found == nullptr) {
                return false;
            }
            pos = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - data);
            continue;
        }
        const std::uint8_t marker = data[pos + 1];
        if (marker == 0xFF) {  // fill byte before a marker
            ++pos;
            continue;
        }
        if (marker == kEndOfImage) {
            return true;
        }
        if (StandsAlone(marker)) {
            pos += 2;
            continue;
        }
        if (pos + 3 >= size) {
            return false;
        }
        const std::size_t length = (std::size_t{data[pos + 2]} << 8) | data[pos + 3];
        if (length < 2 || pos + 2 + length > size) {
            return false;
        }
        pos += 2 + length;
        if (marker == kStartOfScan) {
            pos = SkipEntropyData(data, size, pos);
        }
    }
    return false;
}

}  // namespace Engine::Graphics::Imaging
