#include "core/format.h"

#include <cwchar>

namespace core::detail {

void format_into(std::wostringstream& out, std::wstring_view fmt,
                 void (*const* writers)(std::wostringstream&, const void*, bool),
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
        std::size_t j = i + 1;
        while (j < fmt.size() && (fmt[j] == L'l' || fmt[j] == L'h' || fmt[j] == L'z')) {
            ++j;
        }
        if (j >= fmt.size() || std::wcschr(L"sdiuxXfSc", fmt[j]) == nullptr) {
            out << c;
            continue;
        }
        const bool hex = fmt[j] == L'x' || fmt[j] == L'X';
        if (next < count) {
            writers[next](out, args[next], hex);
        }
        ++next;
        i = j;
    }
}

}  // namespace core::detail
