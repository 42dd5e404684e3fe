#pragma once
// The hash of every table keyed by text that comes from outside (photo ids, uids, names, paths):
// SipHash-2-4 under a key drawn at random once per process, so that nobody who can choose the
// keys can know which of them share a bucket. TextHash hashes a wide or narrow text by its bytes
// and is transparent (a table keyed by std::wstring is searched with a std::wstring_view);
// TextMap and TextSet are the tables that use it. Pure apart from the one key, which is made
// thread-safely on first use; nothing here throws.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace core {

struct SipKey {
    std::uint64_t k0 = 0;
    std::uint64_t k1 = 0;
};

// SipHash-2-4 of the bytes, as its authors define it (little-endian words and result).
inline std::uint64_t siphash24(const SipKey& key, const void* data, std::size_t size) noexcept {
    const auto rotl = [](std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
    std::uint64_t v0 = 0x736f6d6570736575ULL ^ key.k0;
    std::uint64_t v1 = 0x646f72616e646f6dULL ^ key.k1;
    std::uint64_t v2 = 0x6c7967656e657261ULL ^ key.k0;
    std::uint64_t v3 = 0x7465646279746573ULL ^ key.k1;
    const auto round = [&] {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    };
    const auto word = [](const unsigned char* at, std::size_t count) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            value |= std::uint64_t{at[i]} << (8 * i);
        }
        return value;
    };
    const auto* bytes = static_cast<const unsigned char*>(data);
    const std::size_t whole = size - size % 8;
    for (std::size_t at = 0; at < whole; at += 8) {
        const std::uint64_t m = word(bytes + at, 8);
        v3 ^= m;
        round();
        round();
        v0 ^= m;
    }
    const std::uint64_t last = (std::uint64_t{size & 0xff} << 56) | word(bytes + whole, size % 8);
    v3 ^= last;
    round();
    round();
    v0 ^= last;
    v2 ^= 0xff;
    for (int i = 0; i < 4; ++i) {
        round();
    }
    return v0 ^ v1 ^ v2 ^ v3;
}

// This process's key: random, drawn from the system's random source on first use.
const SipKey& process_hash_key() noexcept;

struct TextHash {
    using is_transparent = void;

    std::size_t operator()(std::wstring_view text) const noexcept {
        return static_cast<std::size_t>(
            siphash24(process_hash_key(), text.data(), text.size() * sizeof(wchar_t)));
    }
    std::size_t operator()(std::string_view text) const noexcept {
        return static_cast<std::size_t>(siphash24(process_hash_key(), text.data(), text.size()));
    }
};

template <class Value, class Text = std::wstring>
using TextMap = std::unordered_map<Text, Value, TextHash, std::equal_to<>>;
template <class Text = std::wstring>
using TextSet = std::unordered_set<Text, TextHash, std::equal_to<>>;

}  // namespace core
