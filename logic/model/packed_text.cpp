/*
 * Packs wide text into bytes and back, using the bit layout of UTF-8 stretched to seven bytes so
 * that any 32-bit value fits. PackText first adds up the exact length, reserves it once and then
 * writes the bytes; UnpackText reads one character after another until the bytes run out. Each
 * wchar_t is packed by itself, so surrogates are not joined and the text comes back unchanged.
 */
#include "logic/model/packed_text.h"

#include <cstddef>
#include <cstdint>

namespace Logic {

namespace {

// The continuation bytes a lead byte announces (0 for a single byte).
int ExtraBytes(unsigned char lead) {
    int extra = 0;
    // Counts the ones that follow the top bit: 0xE2 has 0x40 and 0x20 set but not 0x10, which
    // gives 2.
    for (unsigned bit = 0x40U; (lead & 0x80U) != 0 && (lead & bit) != 0 && extra < 6; bit >>= 1U) {
        ++extra;
    }
    return extra;
}

// Reads the character at `at`, moving past it.
std::uint32_t ReadOne(const std::string& packed, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(packed[at++]);
    if (lead < 0x80U) {
        return lead;
    }
    const int extra = ExtraBytes(lead);
    // The mask keeps the lead's share of the value, 0x3F >> 2 = 0x0F for two extra bytes; a lead
    // with six extra bytes carries none.
    std::uint32_t value = extra >= 6 ? 0U : (lead & (0x3FU >> static_cast<unsigned>(extra)));
    // The test against the size keeps a text that is cut short from being read past its end; its
    // last character is then built from the bytes present.
    for (int i = 0; i < extra && at < packed.size(); ++i) {
        value = (value << 6U) | (static_cast<unsigned char>(packed[at++]) & 0x3FU);
    }
    return value;
}

}  // namespace

std::string PackText(const std::wstring& text) {
    std::string packed;
    std::size_t length = 0;
    for (const wchar_t c : text) {
        const auto value = static_cast<std::uint32_t>(c);
        // These limits must match those of the writing loop below, or the reserved room no longer
        // fits the result.
        length += value < 0x80U         ? 1
                  : value < 0x800U      ? 2
                  : value < 0x10000U    ? 3
                  : value < 0x200000U   ? 4
                  : value < 0x4000000U  ? 5
                  : value < 0x80000000U ? 6
                                        : 7;
    }
    packed.reserve(length);
    for (const wchar_t c : text) {
        const auto value = static_cast<std::uint32_t>(c);
        if (value < 0x80U) {
            packed.push_back(static_cast<char>(value));
            continue;
        }
        const int extra = value < 0x800U        ? 1
                          : value < 0x10000U    ? 2
                          : value < 0x200000U   ? 3
                          : value < 0x4000000U  ? 4
                          : value < 0x80000000U ? 5
                                                : 6;
        // The lead: as many high ones as bytes, then what of the value is left.
        const unsigned lead = extra == 6 ? 0xFEU
                                         : ((0xFF00U >> static_cast<unsigned>(extra + 1)) & 0xFFU) |
                                               (value >> (6U * static_cast<unsigned>(extra)));
        // For 0x20AC extra is 2: the marker bits are 0xE0 and value >> 12 is 2, so the lead is
        // 0xE2, followed by 0x82 and 0xAC.
        packed.push_back(static_cast<char>(lead));
        for (int i = extra - 1; i >= 0; --i) {
            packed.push_back(
                static_cast<char>(0x80U | ((value >> (6U * static_cast<unsigned>(i))) & 0x3FU)));
        }
    }
    return packed;
}

std::wstring UnpackText(const std::string& packed) {
    std::wstring text;
    // Each character takes at least one byte, so this room is enough for the whole text.
    text.reserve(packed.size());
    for (std::size_t at = 0; at < packed.size();) {
        text.push_back(static_cast<wchar_t>(ReadOne(packed, at)));
    }
    return text;
}

}  // namespace Logic
