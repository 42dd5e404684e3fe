#pragma once
// Conversion between wide text (one code point per wchar_t) and UTF-8, the encoding of the wire,
// of XML files, of the database and of file paths. The decoder is strict: overlong forms, encoded
// surrogates, values above U+10FFFF and truncated sequences make the whole input invalid, and
// invalid input converts to an empty text without an exception. Stateless and thread-safe.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace core {

std::wstring utf8_to_wide(const std::string& text);
std::wstring utf8_to_wide(const char* begin, const char* end);
void utf8_to_wide(const char* begin, const char* end, std::wstring& out);

// Whether the bytes are valid UTF-8 by the decoder's rules (an empty text is).
bool is_utf8(const char* begin, const char* end);

// Appends the decoded text to out; invalid input appends nothing and returns false.
bool append_utf8(const char* begin, const char* end, std::wstring& out);

// Appends the text's UTF-8 form to out; a value that is no code point appends nothing and makes it
// false.
bool append_wide_as_utf8(std::wstring_view text, std::string& out);
std::vector<char> wide_to_utf8_bytes(const std::wstring& text);
std::string wide_to_utf8(const std::wstring& text);

// File paths are made from wide text only through these, never through the locale.
std::filesystem::path to_path(const std::wstring& text);
std::wstring from_path(const std::filesystem::path& path);

}  // namespace core
