/*
 * Converts between wide text and UTF-8 through one strict decoder, which takes a sequence at a
 * time and moves its pointer on only when the sequence is accepted. Decoding either measures the
 * input first and then fills the output, or writes straight into spare room and trims it. Encoding
 * checks the whole text before it writes a byte. The functions that return their result by value
 * delegate to these and turn bad input into an empty result.
 */
#include "core/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace core {

namespace {

// No code point is negative, so the marker cannot be mistaken for a decoded value.
constexpr long invalid = -1;

// Decodes one sequence at p; returns its code point and advances p, or returns invalid.
long decode_one(const unsigned char*& p, const unsigned char* end) {
    // The caller must make sure that p is before end, since the lead byte is read unchecked.
    const unsigned lead = *p;
    if (lead < 0x80) {
        ++p;
        return static_cast<long>(lead);
    }
    int extra = 0;
    std::uint32_t value = 0;
    // The smallest value that needs a sequence of this length; anything below it is an overlong
    // form. The bytes C0 80 decode to 0, which is under 0x80, and are refused.
    std::uint32_t minimum = 0;
    if ((lead & 0xE0U) == 0xC0U) {
        extra = 1;
        value = lead & 0x1FU;
        minimum = 0x80;
    } else if ((lead & 0xF0U) == 0xE0U) {
        extra = 2;
        value = lead & 0x0FU;
        minimum = 0x800;
    } else if ((lead & 0xF8U) == 0xF0U) {
        extra = 3;
        value = lead & 0x07U;
        minimum = 0x10000;
    } else {
        return invalid;
    }
    // The lead byte counts too, so extra + 1 bytes must be left. E2 82 at the end of the input
    // leaves 2 with extra = 2 and is refused as truncated.
    if (end - p <= extra) {
        return invalid;
    }
    for (int i = 1; i <= extra; ++i) {
        const unsigned next = p[i];
        if ((next & 0xC0U) != 0x80U) {
            return invalid;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6U) | (next & 0x3FU);
    }
    if (value < minimum || value > 0x10FFFFU || (value >= 0xD800U && value <= 0xDFFFU)) {
        return invalid;
    }
    p += extra + 1;
    return static_cast<long>(value);
}

// Number of code points of valid UTF-8, or invalid.
long measure_utf8(const unsigned char* p, const unsigned char* end) {
    long count = 0;
    while (p < end) {
        if (decode_one(p, end) == invalid) {
            return invalid;
        }
        ++count;
    }
    return count;
}

bool valid_code_point(wchar_t c) {
    // A negative wchar_t becomes a large unsigned value here and fails the upper bound.
    const auto value = static_cast<std::uint32_t>(c);
    return value <= 0x10FFFFU && (value < 0xD800U || value > 0xDFFFU);
}

std::size_t utf8_length(std::uint32_t value) {
    return value < 0x80U ? 1 : value < 0x800U ? 2 : value < 0x10000U ? 3 : 4;
}

}  // namespace

void utf8_to_wide(const char* begin, const char* end, std::wstring& out) {
    out.clear();
    if (begin == nullptr || begin >= end) {
        return;
    }
    const auto* first = reinterpret_cast<const unsigned char*>(begin);
    const auto* last = reinterpret_cast<const unsigned char*>(end);
    // The first pass counts and validates, so the output is sized once and stays empty for invalid
    // input.
    const long length = measure_utf8(first, last);
    if (length <= 0) {
        return;
    }
    out.resize(static_cast<std::size_t>(length));
    std::size_t written = 0;
    // These bytes passed the measuring, so the decoder does not return its marker here.
    while (first < last && written < out.size()) {
        out[written++] = static_cast<wchar_t>(decode_one(first, last));
    }
    if (written != static_cast<std::size_t>(length) || first != last) {
        out.clear();
        throw std::overflow_error(
            "Cannot convert a text string from codePage: '65001') into the wide character "
            "string.");
    }
}

bool is_utf8(const char* begin, const char* end) {
    if (begin == nullptr || begin >= end) {
        return true;
    }
    const auto* first = reinterpret_cast<const unsigned char*>(begin);
    const auto* last = reinterpret_cast<const unsigned char*>(end);
    while (first < last) {
        if (*first < 0x80U) {
            ++first;
        } else if (decode_one(first, last) == invalid) {
            return false;
        }
    }
    return true;
}

bool append_utf8(const char* begin, const char* end, std::wstring& out) {
    if (begin == nullptr || begin >= end) {
        return true;
    }
    const auto* first = reinterpret_cast<const unsigned char*>(begin);
    const auto* last = reinterpret_cast<const unsigned char*>(end);
    // The old length is where writing starts and what a failure goes back to, so the caller's
    // earlier text survives.
    const std::size_t written = out.size();
    // Room for the most code points the bytes can hold, trimmed to what was written at the end.
    out.resize(written + static_cast<std::size_t>(last - first));
    wchar_t* const start = out.data() + written;
    wchar_t* put = start;
    // The leading ASCII run widens byte by byte, a word at a time while no high bit is set.
    constexpr std::uint64_t high_bits = 0x8080808080808080ULL;
    while (last - first >= 8) {
        std::uint64_t word = 0;
        // Copied rather than read through a cast pointer, because the input need not be aligned
        // for a 64-bit read.
        std::memcpy(&word, first, sizeof word);
        // A byte of 0x80 or more has its high bit set wherever it lands in the word, so byte order
        // does not matter.
        if ((word & high_bits) != 0) {
            break;
        }
        for (int i = 0; i < 8; ++i) {
            put[i] = static_cast<wchar_t>(first[i]);
        }
        first += 8;
        put += 8;
    }
    while (first < last && *first < 0x80U) {
        *put++ = static_cast<wchar_t>(*first++);
    }
    while (first < last) {
        const long value = decode_one(first, last);
        if (value == invalid) {
            out.resize(written);
            return false;
        }
        *put++ = static_cast<wchar_t>(value);
    }
    out.resize(written + static_cast<std::size_t>(put - start));
    return true;
}

std::wstring utf8_to_wide(const char* begin, const char* end) {
    std::wstring result;
    utf8_to_wide(begin, end, result);
    return result;
}

std::wstring utf8_to_wide(const std::string& text) {
    return utf8_to_wide(text.data(), text.data() + text.size());
}

bool append_wide_as_utf8(std::wstring_view text, std::string& out) {
    std::size_t length = 0;
    // The whole text is checked and measured before out grows, so a bad value in the middle leaves
    // out untouched.
    for (const wchar_t c : text) {
        if (!valid_code_point(c)) {
            return false;
        }
        length += utf8_length(static_cast<std::uint32_t>(c));
    }
    // The bytes are written in place, into room made once.
    const std::size_t from = out.size();
    out.resize(from + length);
    char* at = out.data() + from;
    const auto put = [&at](std::uint32_t byte) { *at++ = static_cast<char>(byte); };
    for (const wchar_t c : text) {
        const auto v = static_cast<std::uint32_t>(c);
        switch (utf8_length(v)) {
            case 1:
                put(v);
                break;
            case 2:
                // U+00E9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
                put(0xC0U | (v >> 6U));
                put(0x80U | (v & 0x3FU));
                break;
            case 3:
                put(0xE0U | (v >> 12U));
                put(0x80U | ((v >> 6U) & 0x3FU));
                put(0x80U | (v & 0x3FU));
                break;
            default:
                put(0xF0U | (v >> 18U));
                put(0x80U | ((v >> 12U) & 0x3FU));
                put(0x80U | ((v >> 6U) & 0x3FU));
                put(0x80U | (v & 0x3FU));
                break;
        }
    }
    return true;
}

std::vector<char> wide_to_utf8_bytes(const std::wstring& text) {
    const std::string bytes = wide_to_utf8(text);
    return {bytes.begin(), bytes.end()};
}

std::string wide_to_utf8(const std::wstring& text) {
    std::string bytes;
    // The result can be ignored: on failure nothing was appended, and the empty string is what the
    // caller gets.
    append_wide_as_utf8(text, bytes);
    return bytes;
}

std::filesystem::path to_path(const std::wstring& text) {
    // A text with a value that has no UTF-8 form becomes an empty path.
    return std::filesystem::path(wide_to_utf8(text));
}

std::wstring from_path(const std::filesystem::path& path) {
    return utf8_to_wide(path.native());
}

}  // namespace core
