/*
 * Turns bytes into Base64 text through a small carry buffer, so the input may come in pieces of
 * any size. Write first tops up the group left open by the call before, then encodes straight from
 * the input and carries the rest. The sink lacks its last group until Close has run.
 */
#include "interop/base64.h"

#include <algorithm>

namespace Interop {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

void Base64Encoder::Encode(const unsigned char* g) {
    sink_ += kAlphabet[g[0] >> 2];
    sink_ += kAlphabet[((g[0] & 3) << 4) | (g[1] >> 4)];
    sink_ += kAlphabet[((g[1] & 15) << 2) | (g[2] >> 6)];
    sink_ += kAlphabet[g[2] & 63];
}

std::size_t Base64Encoder::Write(const unsigned char* data, std::size_t size) {
    std::size_t used = 0;
    if (carried_ > 0) {
        while (carried_ < 3 && used < size) {
            carry_[carried_++] = data[used++];
        }
        if (carried_ < 3) {
            return size;
        }
        Encode(carry_);
        carried_ = 0;
    }
    for (; size - used >= 3; used += 3) {
        Encode(data + used);
    }
    for (; used < size; ++used) {
        carry_[carried_++] = data[used];
    }
    return size;
}

void Base64Encoder::Close() {
    if (carried_ == 0) {
        return;
    }
    std::fill(carry_ + carried_, carry_ + 3, static_cast<unsigned char>(0));
    Encode(carry_);
    // The zero bytes filled in above encode as "A", which must not be read as data: the single
    // byte "M" gives "TQAA", and its last two characters become "TQ==".
    sink_.replace(sink_.size() - (3 - carried_), 3 - carried_, 3 - carried_, '=');
    carried_ = 0;
}

std::string Base64Encode(const unsigned char* data, std::size_t size) {
    std::string text;
    Base64Encoder encoder(text);
    constexpr std::size_t kChunk = 4096;
    for (std::size_t at = 0; at < size; at += kChunk) {
        encoder.Write(data + at, std::min(kChunk, size - at));
    }
    encoder.Close();
    return text;
}

std::string Base64Encode(const std::vector<unsigned char>& bytes) {
    return Base64Encode(bytes.data(), bytes.size());
}

}  // namespace Interop
