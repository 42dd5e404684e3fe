// The one photo-title cleaner: what a title may hold and how long it may be.
#include <gtest/gtest.h>

#include <string>

#include "core/text.h"
#include "logic/model/photo_title.h"

namespace {

using Logic::CleanPhotoTitle;

TEST(PhotoTitle, CharactersATitleCannotHoldBecomeSpacesAndOthersStay) {
    struct Case {
        std::wstring title;
        std::wstring expected;
    };
    const Case cases[] = {
        // Control characters: C0, DEL, C1.
        {L"Beach\nday\tnow\r", L"Beach day now "},
        {std::wstring(L"a") + wchar_t(0x7F) + wchar_t(0x80) + wchar_t(0x9F) + L"b", L"a   b"},
        // Line and paragraph separators.
        {L"Sea\u2028side\u2029", L"Sea side "},
        // Non-characters: the last two of the first and of a later plane, and the block in
        // Arabic Presentation Forms-A.
        {std::wstring(L"x") + wchar_t(0xFFFE) + wchar_t(0xFFFF) + L"y", L"x  y"},
        {std::wstring(L"x") + wchar_t(0x1FFFE) + wchar_t(0x10FFFF) + L"y", L"x  y"},
        {std::wstring(L"x") + wchar_t(0xFDD0) + wchar_t(0xFDEF) + L"y", L"x  y"},
        // Lone surrogates and values past the last code point.
        {std::wstring(L"x") + wchar_t(0xD800) + wchar_t(0xDFFF) + wchar_t(0x110000) + L"y",
         L"x   y"},
        // Kept: letters of any script, emoji, the neighbours of the ranges above.
        {L"Été à Kyōto 京都 \U0001F600", L"Été à Kyōto 京都 \U0001F600"},
        {std::wstring{wchar_t(0xA0), wchar_t(0xFDCF), wchar_t(0xFDF0), wchar_t(0xFFFD),
                      wchar_t(0x1FFFD), wchar_t(0x202F)},
         std::wstring{wchar_t(0xA0), wchar_t(0xFDCF), wchar_t(0xFDF0), wchar_t(0xFFFD),
                      wchar_t(0x1FFFD), wchar_t(0x202F)}},
        {L"", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CleanPhotoTitle(c.title), c.expected) << core::wide_to_utf8(c.expected);
    }
}

TEST(PhotoTitle, KeepsTheFirstSeventyCharacters) {
    EXPECT_EQ(CleanPhotoTitle(std::wstring(69, L'a') + L"\u2028z"), std::wstring(69, L'a') + L" ");
    EXPECT_EQ(CleanPhotoTitle(std::wstring(70, L'a')), std::wstring(70, L'a'));
    // Characters beyond the first plane count once each.
    EXPECT_EQ(CleanPhotoTitle(std::wstring(80, L'\U0001F600')), std::wstring(70, L'\U0001F600'));
}

}  // namespace
