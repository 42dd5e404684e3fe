/*
 * Hashes passwords, joins a uid and a hash into a token, and takes a header value with such a
 * token apart again. Both directions rest on one Base64 pair: password_hash and make_token go
 * through base64_encode, parse_authorization through base64_decode. The hash is already Base64
 * text, so inside a token it is encoded a second time. Malformed text comes back as nullopt, and
 * the functions share no state.
 */
#include "tools/service/credentials.h"

#include <openssl/sha.h>

#include <array>
#include <cstdint>

namespace lumivale::service {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The offsets mirror the order of kAlphabet, so the two must change together. The result -1 also
// covers '=', which base64_decode therefore handles before calling here.
int decode_char(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

}  // namespace

std::string base64_encode(const std::string& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Where char is signed, a byte of 0x80 or more would shift as a negative number and index
        // outside the alphabet without this cast.
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        const auto b2 = static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[b0 >> 2];
        out += kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        out += kAlphabet[((b1 & 15) << 2) | (b2 >> 6)];
        out += kAlphabet[b2 & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        // With one byte left, b1 is 0 and adds no bits: "A" (0x41) gives the indexes 16 and 16, so
        // "QQ==".
        const auto b1 = rest == 2 ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        out += kAlphabet[b0 >> 2];
        out += kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        out += rest == 2 ? kAlphabet[(b1 & 15) << 2] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> base64_decode(const std::string& text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        std::array<int, 4> v{};
        int pads = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + static_cast<std::size_t>(k)];
            // Padding may fill only the last two places of the final group. Once one '=' was seen,
            // the test below refuses any other character, as in "QQ=A".
            if (c == '=' && last && k >= 2) {
                ++pads;
                v[static_cast<std::size_t>(k)] = 0;
                continue;
            }
            if (pads > 0 || (v[static_cast<std::size_t>(k)] = decode_char(c)) < 0) {
                return std::nullopt;
            }
        }
        const std::uint32_t group =
            (static_cast<std::uint32_t>(v[0]) << 18) | (static_cast<std::uint32_t>(v[1]) << 12) |
            (static_cast<std::uint32_t>(v[2]) << 6) | static_cast<std::uint32_t>(v[3]);
        out += static_cast<char>((group >> 16) & 0xff);
        if (pads < 2)
            out += static_cast<char>((group >> 8) & 0xff);
        if (pads < 1)
            out += static_cast<char>(group & 0xff);
    }
    return out;
}

std::string password_hash(const std::string& password_utf8) {
    std::array<unsigned char, SHA_DIGEST_LENGTH> digest{};
    SHA1(reinterpret_cast<const unsigned char*>(password_utf8.data()), password_utf8.size(),
         digest.data());
    return base64_encode(std::string(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::string make_token(const std::string& uid, const std::string& hash) {
    return base64_encode(uid + ":" + hash);
}

std::optional<Credentials> parse_authorization(const std::string& header_value) {
    const std::string prefix = "Basic ";
    // A header shorter than the prefix compares unequal, so the substr below always starts within
    // the string.
    if (header_value.compare(0, prefix.size(), prefix) != 0) {
        return std::nullopt;
    }
    const auto decoded = base64_decode(header_value.substr(prefix.size()));
    if (!decoded) {
        return std::nullopt;
    }
    // The hash is Base64 and holds no colon, so the last colon separates it from the uid.
    const std::size_t colon = decoded->rfind(':');
    // Both parts must be non-empty. Since the last colon counts, "a:b:hash" gives the uid "a:b".
    if (colon == std::string::npos || colon == 0 || colon + 1 == decoded->size()) {
        return std::nullopt;
    }
    return Credentials{decoded->substr(0, colon), decoded->substr(colon + 1)};
}

}  // namespace lumivale::service
