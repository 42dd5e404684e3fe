#pragma once
// The order of wide texts by their UTF-16 code units, the order of the protocol and of the
// account store. wchar_t holds whole code points here, so a code point above U+FFFF (two code
// units led by a surrogate) sorts before U+E000 to U+FFFF. Pure; safe from any thread; never
// throws.
#include <algorithm>
#include <cstdint>
#include <string>

namespace core {

struct utf16_less {
    // A rank per character whose order is the UTF-16 order; distinct characters get distinct
    // ranks, so equal ranks mean equal texts.
    static std::uint64_t rank(wchar_t c) {
        const auto code = static_cast<std::uint32_t>(c);
        return code >= 0xE000 && code <= 0xFFFF ? (std::uint64_t{1} << 32) + code : code;
    }

    bool operator()(const std::wstring& left, const std::wstring& right) const {
        return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                            [](wchar_t a, wchar_t b) { return rank(a) < rank(b); });
    }
};

}  // namespace core
