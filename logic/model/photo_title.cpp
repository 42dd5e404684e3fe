/*
 * Cuts a title to its limit, then blanks unfit characters one for one, so the length stays.
 */
#include "logic/model/photo_title.h"

#include <cstdint>

namespace Logic {

bool IsUnfitTitleCharacter(wchar_t c) {
    const auto code = static_cast<std::uint32_t>(c);
    // The 0xFFFE mask drops the plane and the lowest bit: 0x1FFFF gives 0xFFFE.
    return code < 0x20 || (code >= 0x7F && code < 0xA0) || code == 0x2028 || code == 0x2029 ||
           (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFEU) == 0xFFFEU ||
           (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF;
}

std::wstring CleanPhotoTitle(std::wstring_view title) {
    std::wstring clean(title.substr(0, PhotoTitleLimit));
    for (wchar_t& c : clean) {
        if (IsUnfitTitleCharacter(c)) {
            c = L' ';
        }
    }
    return clean;
}

}  // namespace Logic
