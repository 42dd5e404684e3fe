/*
 * Checks core::format, which fills printf-like directives in a wide text from typed arguments,
 * taking wide and narrow strings alike. Missing arguments and unknown directives must give a
 * defined text, as the cases show.
 */
#include <gtest/gtest.h>

#include "core/format.h"

namespace {

TEST(Format, FillsDirectivesInOrder) {
    EXPECT_EQ(core::format(L"Executing %s...", std::wstring(L"AccountLoginIOReq")),
              L"Executing AccountLoginIOReq...");
    // Narrow text is read as UTF-8: the two bytes c3 a9 become the one character U+00E9.
    EXPECT_EQ(core::format(L"%s, Execute: '%s'", "AccountLogoutIOReq", std::string("caf\xc3\xa9")),
              L"AccountLogoutIOReq, Execute: 'caf\u00e9'");
    EXPECT_EQ(core::format(L"%d of %u (%x) 100%%", -3, 7U, 255), L"-3 of 7 (ff) 100%");
    EXPECT_EQ(core::format(L"%ls and %s", L"wide", L"more"), L"wide and more");
    // A directive without an argument yields nothing, so the blanks on both sides of it remain.
    EXPECT_EQ(core::format(L"missing %s here"), L"missing  here");
    EXPECT_EQ(core::format(L"flag %d", true), L"flag 1");
}

TEST(Format, WidthFlagsAndPrecision) {
    struct Case {
        std::wstring got;
        const wchar_t* want;
    };
    // The zero flag pads numbers after their sign (-42 in %05d gives -0042) but strings with
    // blanks. A width only widens, so 12345 passes %2d uncut. A directive without an argument
    // drops its padding too, and an unknown or unfinished one is copied as it stands.
    const Case cases[] = {
        {core::format(L"%s.part-%08x-%u", L"a.jpg", 0xbeefU, 3U), L"a.jpg.part-0000beef-3"},
        {core::format(L"%08X", 0xabcU), L"00000ABC"},
        {core::format(L"%04d-%02d-%02d", 2026, 3, 9), L"2026-03-09"},
        {core::format(L"[%5d|%-5d|%05d]", -42, 42, -42), L"[  -42|42   |-0042]"},
        {core::format(L"[%6s|%-6s|%06s]", L"ab", "ab", L"ab"), L"[    ab|ab    |    ab]"},
        {core::format(L"%.2f %8.3f", 3.14159, 2.5), L"3.14    2.500"},
        {core::format(L"%2d", 12345), L"12345"},
        {core::format(L"%lu%%, %ld", 7UL, -7L), L"7%, -7"},
        {core::format(L"after the directives %x then %08x", 1U), L"after the directives 1 then "},
        {core::format(L"%q and %5"), L"%q and %5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.want);
    }
}

}  // namespace
