/*
 * Builds ids by running the hash's 8-byte step backwards as well as forwards. shaped_ids pads the
 * prefix, seeds a generator from it, and then either appends random blocks or hashes the prefix
 * and calls collide once per unit, each call starting from the state the last one ended in. The
 * bits of an id's index pick one of two forms per unit, which gives different texts with one final
 * state. id_utf8 stands apart and converts an id for sending.
 */
#include "tools/service/colliding_ids.h"

#include <cstdint>
#include <stdexcept>

namespace lumivale::service {
namespace {

constexpr std::uint64_t kMul = 0xc6a4a7935bd1e995ULL;
constexpr std::uint64_t kSeed = 0xc70f6907ULL;

// The inverse of kMul modulo 2^64 (Newton's iteration: each step doubles the correct bits).
constexpr std::uint64_t inverse(std::uint64_t odd) {
    // An odd number is its own inverse modulo 8, so the start has 3 correct bits; the steps make
    // that 6, 12, 24, 48 and 96, so the fifth already covers all 64.
    std::uint64_t x = odd;
    for (int i = 0; i < 6; ++i) {
        x *= 2 - odd * x;
    }
    return x;
}
constexpr std::uint64_t kInverse = inverse(kMul);
static_assert(kMul * kInverse == 1);

constexpr std::uint64_t shift_mix(std::uint64_t v) {
    // The shift is more than half the width, so the top 47 bits stay as they were and a second
    // pass cancels the first.
    return v ^ (v >> 47);
}  // its own inverse

// What one 8-byte block (two characters) puts into the state, and the block that puts `mixed`.
constexpr std::uint64_t mix(std::uint64_t block) {
    return shift_mix(block * kMul) * kMul;
}
constexpr std::uint64_t unmix(std::uint64_t mixed) {
    return shift_mix(mixed * kInverse) * kInverse;
}
static_assert(unmix(mix(0x0001234500067890ULL)) == 0x0001234500067890ULL);

// For a fixed state this is one-to-one in the block, which is what lets collide solve for a block
// instead of searching for it.
constexpr std::uint64_t step(std::uint64_t state, std::uint64_t block) {
    return (state ^ mix(block)) * kMul;
}

// The last test drops the final two code points of each plane, such as 0x1FFFE and 0x1FFFF.
bool is_id_char(std::uint64_t c) {
    return c >= 0xA0 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF) && (c < 0xFDD0 || c > 0xFDEF) &&
           (c & 0xFFFE) != 0xFFFE;
}

bool is_block(std::uint64_t block) {
    return is_id_char(block & 0xFFFFFFFFULL) && is_id_char(block >> 32);
}

// The first character takes the low half, as a little-endian machine reads two 4-byte characters
// as one word.
std::uint64_t block_of(wchar_t first, wchar_t second) {
    return static_cast<std::uint32_t>(first) |
           (std::uint64_t{static_cast<std::uint32_t>(second)} << 32);
}

// splitmix64: a fixed sequence, so that the same prefix and count give the same ids.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    std::uint64_t id_char() {
        for (;;) {
            const std::uint64_t c = 0xA0 + next() % (0x110000 - 0xA0);
            if (is_id_char(c)) {
                return c;
            }
        }
    }
    std::uint64_t block() { return id_char() | (id_char() << 32); }
};

void append_block(std::wstring& text, std::uint64_t block) {
    text.push_back(static_cast<wchar_t>(block & 0xFFFFFFFFULL));
    text.push_back(static_cast<wchar_t>(block >> 32));
}

// Two pairs of blocks that take `state` to one next state.
struct Unit {
    std::uint64_t forms[2][2];
    std::uint64_t next;
};

Unit collide(std::uint64_t state, Random& random) {
    Unit unit{};
    unit.forms[0][0] = random.block();
    unit.forms[0][1] = random.block();
    unit.next = step(step(state, unit.forms[0][0]), unit.forms[0][1]);
    // The second block must mix to (state after the first) ^ (next / kMul); about one first
    // block in 2^24 makes that block two id characters.
    const std::uint64_t wanted = unit.next * kInverse;
    for (;;) {
        const std::uint64_t first = random.block();
        const std::uint64_t second = unmix(step(state, first) ^ wanted);
        // Repeating the first form's opening block would solve to the same pair, so it is refused.
        // The loop has no limit and takes some 15 million draws per unit on average, which makes
        // it the costly part of a colliding list.
        if (first != unit.forms[0][0] && is_block(second)) {
            unit.forms[1][0] = first;
            unit.forms[1][1] = second;
            return unit;
        }
    }
}

}  // namespace

std::vector<std::wstring> shaped_ids(const std::wstring& prefix, std::size_t count, IdShape shape) {
    if (count > (std::size_t{1} << 24)) {
        throw std::invalid_argument("shaped ids: at most 2^24 ids of one prefix");
    }
    // The smallest number of units with 2^units >= count, at least one: counts 1 and 2 give one, 5
    // gives three. The limit above keeps it at 24 or less.
    std::size_t units = 1;
    while ((std::size_t{1} << units) < count) {
        ++units;
    }
    std::wstring head = prefix;
    // Blocks hold two characters, so an odd head would put the units across block boundaries.
    if (head.size() % 2 != 0) {
        head.push_back(L'-');
    }
    // The seed takes in the number of units, not the count itself: counts 5 and 8 both need three
    // units, so for one shape the shorter list is the start of the longer.
    Random random{0x5eed0000ULL ^ head.size() ^ (std::uint64_t{units} << 32)};
    for (wchar_t c : head) {
        random.state = random.state * 31 + static_cast<std::uint32_t>(c);
    }
    std::vector<std::wstring> ids;
    ids.reserve(count);
    if (shape == IdShape::scattered) {
        for (std::size_t i = 0; i < count; ++i) {
            std::wstring id = head;
            // Two blocks per unit give the same length as a colliding id of this head and count.
            for (std::size_t u = 0; u < 2 * units; ++u) {
                append_block(id, random.block());
            }
            ids.push_back(std::move(id));
        }
        return ids;
    }
    // The hash takes in the byte length before the text, so the finished id's length is needed
    // here: a head of 10 characters and 3 units make 22 characters, 88 bytes. It is always a
    // multiple of 8, so no partial block is left over.
    const std::uint64_t bytes = (head.size() + 4 * units) * sizeof(std::uint32_t);
    std::uint64_t state = kSeed ^ (bytes * kMul);
    for (std::size_t at = 0; at < head.size(); at += 2) {
        state = step(state, block_of(head[at], head[at + 1]));
    }
    std::vector<Unit> chain;
    for (std::size_t u = 0; u < units; ++u) {
        chain.push_back(collide(state, random));
        state = chain.back().next;
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::wstring id = head;
        for (std::size_t u = 0; u < units; ++u) {
            // Bit u of the index picks the form: index 5 (binary 101) takes forms 1, 0, 1. Two
            // indexes differ in at least one bit, so their ids differ.
            const auto& form = chain[u].forms[(i >> u) & 1];
            append_block(id, form[0]);
            append_block(id, form[1]);
        }
        ids.push_back(std::move(id));
    }
    return ids;
}

// Takes each wchar_t as a whole code point and joins no surrogate pairs. U+10000 becomes F0 90 80
// 80.
std::string id_utf8(const std::wstring& id) {
    std::string text;
    for (wchar_t wide : id) {
        const auto c = static_cast<std::uint32_t>(wide);
        if (c < 0x80) {
            text.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            text.push_back(static_cast<char>(0xC0 | (c >> 6)));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            text.push_back(static_cast<char>(0xE0 | (c >> 12)));
            text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            text.push_back(static_cast<char>(0xF0 | (c >> 18)));
            text.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return text;
}

}  // namespace lumivale::service
