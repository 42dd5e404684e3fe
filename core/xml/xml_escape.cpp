#include "core/xml/xml_escape.h"

#include <cstdint>

#include "core/exceptions.h"

namespace core {

bool is_xml_char(wchar_t c) {
    const auto value = static_cast<std::uint32_t>(c);
    return value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF) ||
           (value >= 0xE000 && value <= 0xFFFD) || (value >= 0x10000 && value <= 0x10FFFF);
}

std::wstring xml_escape(std::wstring_view text, xml_escape_set set, xml_invalid invalid) {
    const bool all = set == xml_escape_set::all;
    std::wstring out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        if (!is_xml_char(c)) {
            if (invalid == xml_invalid::refuse) {
                throw xml_exception("The text holds a character that an XML document cannot hold.");
            }
            continue;
        }
        switch (c) {
            case L'&':
                out += L"&amp;";
                break;
            case L'<':
                out += L"&lt;";
                break;
            case L'"':
                out += L"&quot;";
                break;
            case L'\t':
                out += L"&#9;";
                break;
            case L'\n':
                out += L"&#10;";
                break;
            case L'\r':
                out += L"&#13;";
                break;
            case L'>':
                out += all ? L"&gt;" : L">";
                break;
            case L'\'':
                out += all ? L"&apos;" : L"'";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace core
