/*
 * Checks the conversions between UTF-8 and wide text, and between wide text and paths. One table
 * drives the decoding test: each row goes through both overloads of utf8_to_wide, and a row with a
 * non-empty result goes back through wide_to_utf8 as well. Text that cannot be converted shows up
 * as an empty result, not as a partial one, while append_utf8 reports it by returning false.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/text.h"

namespace {

struct Utf8Case {
    const char* name;
    std::string utf8;
    std::wstring wide;  // empty: the input is invalid
};

TEST(Text, DecodesOnlyStrictUtf8) {
    const Utf8Case cases[] = {
        {"empty", "", L""},
        {"ascii", "photo.jpg", L"photo.jpg"},
        {"two bytes", "caf\xc3\xa9", L"caf\u00e9"},
        {"three bytes", "\xe2\x82\xac", L"\u20ac"},
        {"four bytes", "\xf0\x9f\x93\xb7", L"\U0001F4F7"},
        {"highest", "\xf4\x8f\xbf\xbf", L"\U0010FFFF"},
        {"lone 0xFF", "valid\xff", L""},
        {"lone continuation", "\x80", L""},
        {"truncated", "ab\xe2\x82", L""},
        {"overlong slash", "\xc0\xaf", L""},
        {"overlong three", "\xe0\x80\xaf", L""},
        {"surrogate", "\xed\xa0\x80", L""},
        {"above U+10FFFF", "\xf4\x90\x80\x80", L""},
        {"five-byte lead", "\xf8\x88\x80\x80\x80", L""},
        {"long ascii then two bytes", "original.name.jpg caf\xc3\xa9 x",
         L"original.name.jpg caf\u00e9 x"},
        {"long ascii then invalid", "0123456789abcdefg\xff", L""},
        {"invalid inside a word",
         "01234\x80"
         "6789abcdef",
         L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::utf8_to_wide(c.utf8), c.wide) << c.name;
        const std::wstring ranged =
            core::utf8_to_wide(c.utf8.data(), c.utf8.data() + c.utf8.size());
        EXPECT_EQ(ranged, c.wide) << c.name;
        // Refused input has no wide form to convert back, so only rows with a result make the
        // round trip; the empty row is skipped too.
        if (!c.wide.empty()) {
            EXPECT_EQ(core::wide_to_utf8(c.wide), c.utf8) << c.name;
        }
    }
}

// The XML reader appends the pieces of one text to what it holds; a bad piece adds nothing and
// keeps what was there.
TEST(Text, AppendKeepsTheTextBeforeAndRefusesWhole) {
    std::wstring text = L"IMG_";
    const std::string good = "0001 caf\xc3\xa9.jpg";
    EXPECT_TRUE(core::append_utf8(good.data(), good.data() + good.size(), text));
    EXPECT_EQ(text, L"IMG_0001 caf\u00e9.jpg");
    // Sixteen good bytes come before a three-byte character cut after two, so keeping the good
    // start would leave the text longer than it was.
    const std::string bad = "0123456789abcdef\xe2\x82";
    EXPECT_FALSE(core::append_utf8(bad.data(), bad.data() + bad.size(), text));
    EXPECT_EQ(text, L"IMG_0001 caf\u00e9.jpg");
}

TEST(Text, KeepsEmbeddedZeros) {
    // The explicit length 3 keeps the zero and the b; built from the literal alone, the string
    // would end at the a.
    const std::string narrow("a\0b", 3);
    const std::wstring wide = core::utf8_to_wide(narrow);
    ASSERT_EQ(wide.size(), 3U);
    EXPECT_EQ(wide[1], L'\0');
    const std::vector<char> bytes = core::wide_to_utf8_bytes(wide);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), narrow);
}

TEST(Text, BytesCarryNoTerminator) {
    EXPECT_EQ(core::wide_to_utf8_bytes(L"ab").size(), 2U);
    EXPECT_TRUE(core::wide_to_utf8_bytes(L"").empty());
}

TEST(Text, UnencodableWideTextGivesEmpty) {
    std::wstring text = L"ok";
    text += static_cast<wchar_t>(0xD800);
    EXPECT_TRUE(core::wide_to_utf8(text).empty());
    // One past U+10FFFF; it replaces the lone surrogate, so each check has one bad character after
    // a good start.
    text.back() = static_cast<wchar_t>(0x110000);
    EXPECT_TRUE(core::wide_to_utf8(text).empty());
}

TEST(Text, PathsGoThroughUtf8) {
    const std::wstring name = L"/tmp/F\u00f6t\u00f6s/\U0001F4F7.jpg";
    EXPECT_EQ(core::to_path(name).native(), core::wide_to_utf8(name));
    EXPECT_EQ(core::from_path(core::to_path(name)), name);
}

}  // namespace
