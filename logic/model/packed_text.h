#pragma once
// The form in which a record keeps its own texts (guid, title, attribute values): one to seven
// bytes a character in the UTF-8 layout, so that a text of the service's (ASCII ids, file names,
// titles) takes a byte a character instead of a wide character's four, and a short one fits
// inside the string itself. Every wide character packs and unpacks to itself, whatever its value
// (a code point past Unicode's, a lone surrogate), so a record gives back exactly what it was
// given. Pure functions: any thread; nothing throws except on allocation failure.
#include <string>

namespace Logic {

std::string PackText(const std::wstring& text);
// The wide text of a packed one; only texts made by PackText are read.
std::wstring UnpackText(const std::string& packed);

}  // namespace Logic
