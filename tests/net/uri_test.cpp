/*
 * Checks how Uri splits an address into its parts, which texts it refuses and with what message,
 * and what ShownAddress leaves of an address for display. Parsing and refusal are tables of rows,
 * each run as a test of its own. Parsing happens in the constructor, so a refused text throws
 * there and no half-parsed object exists. The last two tests cover ShownAddress, which also takes
 * texts that Uri refuses, and the sharing of parts between copies.
 */
#include "engine/net/uri.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/exceptions.h"

namespace {

using Engine::Net::Uri;

// The separators stay with some parts: query keeps its "?" and fragment its "#", while scheme,
// user and password come without theirs. A part that is absent is an empty string.
struct Parsed {
    const wchar_t* text;
    const wchar_t* scheme;
    const wchar_t* host;
    // 0 when the text names no port; the scheme's usual port is not filled in.
    int port;
    const wchar_t* user;
    const wchar_t* password;
    const wchar_t* path;
    const wchar_t* query;
    const wchar_t* fragment;
};

class UriParses : public testing::TestWithParam<Parsed> {};

TEST_P(UriParses, IntoItsParts) {
    const Parsed& want = GetParam();
    const Uri uri(want.text);
    EXPECT_EQ(uri.GetScheme(), want.scheme);
    EXPECT_EQ(uri.GetHost(), want.host);
    EXPECT_EQ(uri.GetPort(), want.port);
    EXPECT_EQ(uri.GetUser(), want.user);
    EXPECT_EQ(uri.GetPassword(), want.password);
    EXPECT_EQ(uri.GetPath(), want.path);
    EXPECT_EQ(uri.GetQuery(), want.query);
    EXPECT_EQ(uri.GetFragment(), want.fragment);
    EXPECT_EQ(uri.GetPathAndQuery(), std::wstring(want.path) + want.query);
    EXPECT_EQ(uri.GetSource(), want.text);
}

// The first "#" ends the query, so in "#f?x" the "?" belongs to the fragment. The first colon
// splits user from password, giving "p:q" in "u:p:q@h". A path without a leading slash gains one,
// as "relative" becomes "/relative".
INSTANTIATE_TEST_SUITE_P(
    Table, UriParses,
    testing::Values(
        Parsed{L"https://h/a/b?x=1#f", L"https", L"h", 0, L"", L"", L"/a/b", L"?x=1", L"#f"},
        Parsed{L"https://h/a/b#f?x", L"https", L"h", 0, L"", L"", L"/a/b", L"", L"#f?x"},
        Parsed{L"http://h:8080/", L"http", L"h", 8080, L"", L"", L"/", L"", L""},
        Parsed{L"ftp://u:p@h:21/f.txt", L"ftp", L"h", 21, L"u", L"p", L"/f.txt", L"", L""},
        Parsed{L"https://u:@h/", L"https", L"h", 0, L"u", L"", L"/", L"", L""},
        Parsed{L"https://u:p:q@h/", L"https", L"h", 0, L"u", L"p:q", L"/", L"", L""},
        Parsed{L"https://h/p?a=1?b=2", L"https", L"h", 0, L"", L"", L"/p", L"?a=1?b=2", L""},
        Parsed{L"https://h/a//b/", L"https", L"h", 0, L"", L"", L"/a//b/", L"", L""},
        Parsed{L"https://127.0.0.1:4443/lumivale/getcontacts", L"https", L"127.0.0.1", 4443, L"",
               L"", L"/lumivale/getcontacts", L"", L""},
        // Without an authority the whole text is the path.
        Parsed{L"/getcontacts?x", L"", L"", 0, L"", L"", L"/getcontacts", L"?x", L""},
        Parsed{L"relative", L"", L"", 0, L"", L"", L"/relative", L"", L""},
        Parsed{L"http:rest", L"http", L"", 0, L"", L"", L"/http:rest", L"", L""},
        // Schemes are case-insensitive.
        Parsed{L"HTTPS://h/", L"https", L"h", 0, L"", L"", L"/", L"", L""},
        Parsed{L"Http://h:81/p", L"http", L"h", 81, L"", L"", L"/p", L"", L""},
        Parsed{L"fTp://h/", L"ftp", L"h", 0, L"", L"", L"/", L"", L""}));

struct Refused {
    const wchar_t* text;
    const char* message;
};

class UriRefuses : public testing::TestWithParam<Refused> {};

// A refusal is an http_exception with status 0, like a transport failure, so callers can handle
// both in one place.
TEST_P(UriRefuses, WithAnHttpExceptionOfStatusZero) {
    const Refused& want = GetParam();
    try {
        const Uri uri(want.text);
        FAIL() << "parsed";
    } catch (const core::http_exception& e) {
        EXPECT_STREQ(e.what(), want.message);
        EXPECT_EQ(e.status(), 0);
    }
}

// The texts name the part at which parsing stopped, so a row also fixes which check meets a bad
// address first.
constexpr const char* kScheme = "Invalid Uri. The Scheme could not be parsed.";
constexpr const char* kHierarchy = "Invalid Uri. The Hierarchy could not be located and parsed.";
constexpr const char* kUser = "Invalid Uri. Uri user could not be located.";
constexpr const char* kHost = "Invalid Uri. The Host could not be located and parsed.";
constexpr const char* kPort = "Invalid Uri. The Port could not be parsed.";

INSTANTIATE_TEST_SUITE_P(
    Table, UriRefuses,
    testing::Values(Refused{L"mailto:someone@example.com", kScheme},
                    Refused{L"HTTPSS://h/", kScheme}, Refused{L"C:\\dir\\file", kScheme},
                    Refused{L"https://h", kHierarchy}, Refused{L"https:///path", kHierarchy},
                    Refused{L"https://h?x=1", kHierarchy}, Refused{L"https://user@h/", kUser},
                    Refused{L"https://u:p@/", kHost}, Refused{L"https://h:/", kPort},
                    Refused{L"https://h:http/", kPort}, Refused{L"https://h:-1/", kPort},
                    Refused{L"https://h:65536/", kPort}, Refused{L"https://h:123456/", kPort}));

// What an address shows of itself in texts and log lines: never its user name and password, its
// query or its fragment, also when it does not parse.
TEST(Uri, AShownAddressKeepsNoUserInformationQueryOrFragment) {
    // In "a@b:c@h" the cut is at the last "@" before the path, so no piece of the password
    // remains; an "@" within the path stays. The scheme keeps its capitals here, unlike in Uri.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"http://user:pw@127.0.0.1:8080/lumivale", L"http://127.0.0.1:8080/lumivale"},
        {L"HTTPS://u:p@h/a?grant=secret#f", L"HTTPS://h/a"},
        {L"https://a@b:c@h/", L"https://h/"},
        {L"https://user@h", L"https://h"},
        {L"http://h/path@x", L"http://h/path@x"},
        {L"u:p@h/x", L"h/x"},
        {L"https://h:1/p", L"https://h:1/p"},
        {L"", L""},
    };
    for (const auto& [url, shown] : cases) {
        EXPECT_EQ(Engine::Net::ShownAddress(url), shown) << url;
    }
}

TEST(Uri, CopiesShareTheParsedParts) {
    const Uri first(L"https://h:1/p");
    const Uri second = first;  // NOLINT(performance-unnecessary-copy-initialization)
    // Compares addresses, not contents: the getters return references, and both objects must refer
    // to the same string.
    EXPECT_EQ(&first.GetHost(), &second.GetHost());
}

}  // namespace
