/*
 * Expands a printf-like format with type-erased arguments. format_into copies plain text and, at
 * each directive, has read_spec parse the options, the argument's writer convert the value and pad
 * widen the result. The argument's own type decides how it prints; the letter matters only for x
 * and X.
 */
#include "core/format.h"

#include <cwchar>

namespace core::detail {

namespace {

// Reads "[flags][width][.precision][length]" after a '%'; the conversion letter follows.
std::size_t read_spec(std::wstring_view fmt, std::size_t j, spec& s) {
    // wcschr also matches the terminating null, so a null character in the format is excluded
    // separately. In "08" the 0 is taken as a flag and 8 as the width.
    for (; j < fmt.size() && std::wcschr(L"-0+ #", fmt[j]) != nullptr && fmt[j] != L'\0'; ++j) {
        s.left = s.left || fmt[j] == L'-';
        s.zero = s.zero || fmt[j] == L'0';
    }
    for (; j < fmt.size() && fmt[j] >= L'0' && fmt[j] <= L'9'; ++j) {
        s.width = s.width * 10 + static_cast<std::size_t>(fmt[j] - L'0');
    }
    if (j < fmt.size() && fmt[j] == L'.') {
        // A point without digits means precision 0, unlike the default of -1, which leaves the
        // stream's own.
        s.precision = 0;
        for (++j; j < fmt.size() && fmt[j] >= L'0' && fmt[j] <= L'9'; ++j) {
            s.precision = s.precision * 10 + static_cast<int>(fmt[j] - L'0');
        }
    }
    while (j < fmt.size() && (fmt[j] == L'l' || fmt[j] == L'h' || fmt[j] == L'z')) {
        ++j;
    }
    return j;
}

// Pads one converted argument to the directive's width: zeros after the sign for a
// right-aligned number with the 0 flag, spaces otherwise.
void pad(std::wostringstream& out, std::wstring text, const spec& s, bool numeric) {
    if (text.size() < s.width) {
        const std::size_t fill = s.width - text.size();
        if (s.left) {
            text.append(fill, L' ');
        } else if (s.zero && numeric) {
            // The zeros go in after the sign: -42 with "%06d" becomes "-00042".
            const std::size_t sign = !text.empty() && (text[0] == L'-' || text[0] == L'+');
            text.insert(sign, fill, L'0');
        } else {
            text.insert(0, fill, L' ');
        }
    }
    out << text;
}

}  // namespace

void format_into(std::wostringstream& out, std::wstring_view fmt, const writer* writers,
                 const void* const* args, std::size_t count) {
    std::size_t next = 0;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        const wchar_t c = fmt[i];
        if (c != L'%' || i + 1 >= fmt.size()) {
            out << c;
            continue;
        }
        if (fmt[i + 1] == L'%') {
            out << L'%';
            ++i;
            continue;
        }
        spec s;
        const std::size_t j = read_spec(fmt, i + 1, s);
        // Only the percent sign is written and no argument is used up; the following characters
        // are then copied as plain text, so "%5q" appears unchanged.
        if (j >= fmt.size() || std::wcschr(L"sdiuxXfSc", fmt[j]) == nullptr || fmt[j] == L'\0') {
            out << c;
            continue;
        }
        s.hex = fmt[j] == L'x' || fmt[j] == L'X';
        s.upper = fmt[j] == L'X';
        if (next < count) {
            // A stream per argument keeps hex and precision settings from leaking into later
            // output and gives pad the converted length.
            std::wostringstream one;
            const bool numeric = writers[next](one, args[next], s);
            pad(out, one.str(), s, numeric);
        }
        ++next;
        i = j;
    }
}

}  // namespace core::detail
