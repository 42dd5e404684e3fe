#pragma once
// The one cleaner of photo titles, for every place that sends one (the client's title overlay and
// title view, the command-line client): a title holds at most PhotoTitleLimit characters, and
// characters that a title cannot carry become spaces. Stateless; any thread; never throws.
#include <cstddef>
#include <string>
#include <string_view>

namespace Logic {

// The longest photo title, in characters.
inline constexpr std::size_t PhotoTitleLimit = 70;

// True for a character a title cannot hold: control characters (C0, DEL, C1), the line and
// paragraph separators, non-characters (U+FDD0..U+FDEF and the last two of every plane),
// surrogates and values past U+10FFFF.
bool IsUnfitTitleCharacter(wchar_t c);

// The title as it is sent: its first PhotoTitleLimit characters, each unfit one a space.
std::wstring CleanPhotoTitle(std::wstring_view title);

}  // namespace Logic
