#pragma once
// printf-like formatting of log and dump texts into wide text. Each directive (%s, %d, %i, %u,
// %ld, %lu, %ls, %S, %f) takes the next argument as it streams; %x and %X write it in hexadecimal;
// %% is a percent sign. Narrow text arguments are UTF-8. Missing arguments leave the directive
// out; surplus ones are ignored. Never throws except for memory exhaustion.
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/text.h"

namespace core {

namespace detail {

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

void format_into(std::wostringstream& out, std::wstring_view fmt,
                 void (*const* writers)(std::wostringstream&, const void*, bool),
                 const void* const* args, std::size_t count);

template <class T>
void write_erased(std::wostringstream& out, const void* arg, bool hex) {
    if (hex) {
        out << std::hex;
    }
    put_arg(out, *static_cast<const T*>(arg));
    if (hex) {
        out << std::dec;
    }
}

}  // namespace detail

template <class... Args>
std::wstring format(std::wstring_view fmt, const Args&... args) {
    std::wostringstream out;
    if constexpr (sizeof...(Args) == 0) {
        detail::format_into(out, fmt, nullptr, nullptr, 0);
    } else {
        using writer = void (*)(std::wostringstream&, const void*, bool);
        const writer writers[] = {&detail::write_erased<Args>...};
        const void* pointers[] = {static_cast<const void*>(&args)...};
        detail::format_into(out, fmt, writers, pointers, sizeof...(Args));
    }
    return out.str();
}

}  // namespace core
