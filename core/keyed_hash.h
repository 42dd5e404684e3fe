#pragma once
// The hash of every table keyed by text that comes from outside (photo ids, uids, names, paths):
// SipHash-2-4 under a key drawn at random once per process, so that nobody who can choose the
// keys can know which of them share a bucket. TextHash hashes a narrow text by its bytes, a wide
// one as siphash24_text does, and is transparent (a table keyed by std::wstring is searched with a
// std::wstring_view); TextMap and TextSet are the tables that use it. Pure apart from the one key,
// which is made thread-safely on first use; nothing here throws.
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

// SipHash-2-4, as its authors define it (little-endian words and result), of `size` bytes that
// load(at) hands over eight at a time, as the little-endian word of the bytes from at, and
// tail(at, count) for the last count (fewer than eight) in the low bytes of a word.
template <class Load, class Tail>
inline std::uint64_t siphash24_words(const SipKey& key, std::size_t size, Load load,
                                     Tail tail) noexcept {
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
    const std::size_t whole = size - size % 8;
    for (std::size_t at = 0; at < whole; at += 8) {
        const std::uint64_t m = load(at);
        v3 ^= m;
        round();
        round();
        v0 ^= m;
    }
    const std::uint64_t last = (std::uint64_t{size & 0xff} << 56) | tail(whole, size % 8);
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

// SipHash-2-4 of the bytes.
inline std::uint64_t siphash24(const SipKey& key, const void* data, std::size_t size) noexcept {
    const auto* bytes = static_cast<const unsigned char*>(data);
    const auto word = [bytes](std::size_t at, std::size_t count) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            value |= std::uint64_t{bytes[at + i]} << (8 * i);
        }
        return value;
    };
    return siphash24_words(
        key, size, [&](std::size_t at) { return word(at, 8); }, word);
}

// SipHash-2-4 of a wide text. A text whose characters are all below 256 (addresses, photo ids:
// nearly every key) is hashed a byte per character; any other by all its bytes under a second
// key drawn from the first, so that no text of one form gives the bytes of one of the other.
inline std::uint64_t siphash24_text(const SipKey& key, std::wstring_view text) noexcept {
    std::uint32_t high = 0;
    for (const wchar_t c : text) {
        high |= static_cast<std::uint32_t>(c);
    }
    if ((high >> 8) != 0) {
        const SipKey wide{key.k0 ^ 0x9e3779b97f4a7c15ULL, key.k1};
        return siphash24(wide, text.data(), text.size() * sizeof(wchar_t));
    }
    const wchar_t* chars = text.data();
    const auto word = [chars](std::size_t at, std::size_t count) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            value |= std::uint64_t{static_cast<std::uint32_t>(chars[at + i])} << (8 * i);
        }
        return value;
    };
    return siphash24_words(
        key, text.size(), [&](std::size_t at) { return word(at, 8); }, word);
}

// This process's key: random, drawn from the system's random source on first use.
const SipKey& process_hash_key() noexcept;

struct TextHash {
    using is_transparent = void;

    std::size_t operator()(std::wstring_view text) const noexcept {
        return static_cast<std::size_t>(siphash24_text(process_hash_key(), text));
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
