#pragma once
// printf-like formatting of log and dump texts into wide text. Each directive (%s, %d, %i, %u,
// %ld, %lu, %ls, %S, %f) takes the next argument as it streams; %x and %X write it in hexadecimal;
// %% is a percent sign. A width pads with spaces on the left ("-": on the right; "0": zeros after
// the sign of a number) and ".n" is the precision of a floating-point value. Narrow text arguments
// are UTF-8. Missing arguments leave the directive out; surplus ones are ignored. Never throws
// except for memory exhaustion.
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/text.h"

namespace core {

namespace detail {

// One directive's flags, width, precision and base.
struct spec {
    std::size_t width = 0;
    int precision = -1;
    bool left = false;
    bool zero = false;
    bool hex = false;
    bool upper = false;
};

inline void put_arg(std::wostringstream& out, const std::string& v) {
    out << utf8_to_wide(v);
}
inline void put_arg(std::wostringstream& out, const char* v) {
    out << utf8_to_wide(std::string(v == nullptr ? "" : v));
}
inline void put_arg(std::wostringstream& out, const std::wstring& v) {
    out << v;
}
inline void put_arg(std::wostringstream& out, const wchar_t* v) {
    out << (v ? v : L"");
}
inline void put_arg(std::wostringstream& out, std::wstring_view v) {
    out << v;
}
inline void put_arg(std::wostringstream& out, bool v) {
    out << (v ? 1 : 0);
}
template <class T>
requires std::is_arithmetic_v<T>
void put_arg(std::wostringstream& out, T v) {
    out << v;
}

// Writes one argument; answers whether it is a number (which the 0 flag pads with zeros).
using writer = bool (*)(std::wostringstream&, const void*, const spec&);

void format_into(std::wostringstream& out, std::wstring_view fmt, const writer* writers,
                 const void* const* args, std::size_t count);

template <class T>
bool write_erased(std::wostringstream& out, const void* arg, const spec& s) {
    if (s.hex) {
        out << std::hex;
    }
    if (s.upper) {
        out << std::uppercase;
    }
    if (s.precision >= 0) {
        out << std::fixed;
        out.precision(s.precision);
    }
    put_arg(out, *static_cast<const T*>(arg));
    return std::is_arithmetic_v<T>;
}

}  // namespace detail

template <class... Args>
std::wstring format(std::wstring_view fmt, const Args&... args) {
    std::wostringstream out;
    if constexpr (sizeof...(Args) == 0) {
        detail::format_into(out, fmt, nullptr, nullptr, 0);
    } else {
        const detail::writer writers[] = {&detail::write_erased<Args>...};
        const void* pointers[] = {static_cast<const void*>(&args)...};
        detail::format_into(out, fmt, writers, pointers, sizeof...(Args));
    }
    return out.str();
}

}  // namespace core
