#pragma once
// The one escaper of text written into XML documents: the request documents, the settings files
// and whatever else the program writes as XML. Characters that would end a text or an attribute
// become entity references, and tab, line feed and carriage return become character references so
// that they survive a reader's attribute normalisation. Stateless and thread-safe.
#include <string>
#include <string_view>

namespace core {

// Which characters are written as references.
enum class xml_escape_set {
    all,        // & < > " ' and tab, line feed, carriage return: safe in text and in any attribute
    attribute,  // & < " and tab, line feed, carriage return: enough inside a "-quoted attribute
};

// What becomes of a character an XML 1.0 document cannot hold (other control characters, lone
// surrogates, U+FFFE, U+FFFF, values past U+10FFFF).
enum class xml_invalid {
    refuse,  // core::xml_exception
    drop,    // left out
};

bool is_xml_char(wchar_t c);

std::wstring xml_escape(std::wstring_view text, xml_escape_set set = xml_escape_set::all,
                        xml_invalid invalid = xml_invalid::refuse);
// Appends the escaped text to out (on a refusal, out keeps what came before the character).
void xml_escape_append(std::wstring& out, std::wstring_view text,
                       xml_escape_set set = xml_escape_set::all,
                       xml_invalid invalid = xml_invalid::refuse);

}  // namespace core
