#pragma once
// Base64 (standard alphabet, "=" padding, no line breaks) as an output filter: bytes written
// through it become text on its sink, with up to two bytes carried between writes; Close writes
// the last, padded group. One encoder serves one text on one thread; nothing here throws except
// for memory exhaustion.
#include <cstddef>
#include <string>
#include <vector>

namespace Interop {

class Base64Encoder {
public:
    explicit Base64Encoder(std::string& sink) : sink_(sink) {}

    // Encodes every whole group; keeps the one or two bytes left over. Returns size (all consumed).
    std::size_t Write(const unsigned char* data, std::size_t size);
    // Pads and encodes the carried bytes, if any.
    void Close();

private:
    void Encode(const unsigned char* group);

    std::string& sink_;
    unsigned char carry_[3] = {0, 0, 0};
    std::size_t carried_ = 0;
};

// The Base64 text of a byte range, written through the encoder in chunks of 4096 bytes.
std::string Base64Encode(const unsigned char* data, std::size_t size);
std::string Base64Encode(const std::vector<unsigned char>& bytes);

}  // namespace Interop
