/*
 * Turns wide text into text that can stand in an XML document, one character at a time: a
 * character XML cannot hold is refused or skipped, one found in the reference table is replaced by
 * its entry, and the rest is copied. xml_escape is a thin wrapper that gives xml_escape_append an
 * empty string to append to.
 */
#include "core/xml/xml_escape.h"

#include <cstdint>

#include "core/exceptions.h"

namespace core {

bool is_xml_char(wchar_t c) {
    // Where wchar_t is signed, a negative value becomes a huge one here and so falls outside the
    // ranges below.
    const auto value = static_cast<std::uint32_t>(c);
    return value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value <= 0xD7FF) ||
           (value >= 0xE000 && value <= 0xFFFD) || (value >= 0x10000 && value <= 0x10FFFF);
}

namespace {

struct reference {
    wchar_t character;
    const wchar_t* text;
    bool in_attribute_set;  // also written as a reference by xml_escape_set::attribute
};

// Each character has one row. The rows marked false are skipped for the attribute set, so a>b
// stays a>b there and becomes a&gt;b under all.
constexpr reference references[] = {
    {L'&', L"&amp;", true}, {L'<', L"&lt;", true},     {L'"', L"&quot;", true},
    {L'\t', L"&#9;", true}, {L'\n', L"&#10;", true},   {L'\r', L"&#13;", true},
    {L'>', L"&gt;", false}, {L'\'', L"&apos;", false},
};

}  // namespace

std::wstring xml_escape(std::wstring_view text, xml_escape_set set, xml_invalid invalid) {
    std::wstring out;
    out.reserve(text.size());
    xml_escape_append(out, text, set, invalid);
    return out;
}

void xml_escape_append(std::wstring& out, std::wstring_view text, xml_escape_set set,
                       xml_invalid invalid) {
    for (const wchar_t c : text) {
        if (!is_xml_char(c)) {
            if (invalid == xml_invalid::refuse) {
                throw xml_exception("The text holds a character that an XML document cannot hold.");
            }
            continue;
        }
        const reference* found = nullptr;
        for (const reference& r : references) {
            if (r.character == c && (set == xml_escape_set::all || r.in_attribute_set)) {
                found = &r;
                break;
            }
        }
        if (found != nullptr) {
            out += found->text;
        } else {
            out += c;
        }
    }
}

}  // namespace core
