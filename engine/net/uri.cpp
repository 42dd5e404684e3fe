/*
 * Splits a URL into its parts in one pass from left to right, and separately strips a URL down to
 * what may be shown. The constructor reads the scheme, then the authority up to the next "/", then
 * the path with its query and fragment. Each step throws at the first part it cannot read. The
 * parts are gathered in a local object that becomes the shared constant one only at the end, so no
 * half-parsed Uri can be seen.
 */
#include "engine/net/uri.h"

#include <algorithm>
#include <string_view>

#include "core/exceptions.h"

namespace Engine::Net {

namespace {

const std::wstring kSchemeEnd = L":";
const std::wstring kAuthorityMark = L"//";
const std::wstring kAuthorityEnd = L"/";
const std::wstring kUserEnd = L"@";
const std::wstring kPasswordMark = L":";
const std::wstring kPortMark = L":";
const std::wstring kQueryMark = L"?";
const std::wstring kFragmentMark = L"#";
const std::wstring kHttp = L"http";
const std::wstring kHttps = L"https";
const std::wstring kFtp = L"ftp";

[[noreturn]] void Fail(const char* what) {
    throw core::http_exception(what, 0);
}

// Schemes are case-insensitive: "HTTPS" is "https".
UriScheme ParseScheme(std::wstring_view written) {
    std::wstring text(written);
    // Only A to Z are changed, so the result does not depend on the locale.
    for (wchar_t& c : text) {
        if (c >= L'A' && c <= L'Z') {
            c = static_cast<wchar_t>(c - L'A' + L'a');
        }
    }
    if (text == kHttp) {
        return UriScheme::Http;
    }
    if (text == kHttps) {
        return UriScheme::Https;
    }
    if (text == kFtp) {
        return UriScheme::Ftp;
    }
    Fail("Invalid Uri. The Scheme could not be parsed.");
}

// A decimal port number of at most five digits in the range of TCP ports.
std::int32_t ParsePort(std::wstring_view text) {
    // The five-digit cap keeps the sum below at 99999 or less, so it cannot overflow; 65536 to
    // 99999 are refused after the loop. An empty text, as in "host:", fails here.
    if (text.empty() || text.size() > 5) {
        Fail("Invalid Uri. The Port could not be parsed.");
    }
    std::int32_t port = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') {
            Fail("Invalid Uri. The Port could not be parsed.");
        }
        port = port * 10 + (c - L'0');
    }
    if (port > 65535) {
        Fail("Invalid Uri. The Port could not be parsed.");
    }
    return port;
}

// Splits the text from `start` (which begins the path) into path, query and fragment.
void SplitPath(const std::wstring& text, std::size_t start, UriImpl& uri) {
    // The first of the two marks decides: "/a?b#c" gives "/a", "?b" and "#c", while in "/a#b?c"
    // the "?" belongs to the fragment "#b?c" and the query stays empty.
    const std::size_t path_end = text.find_first_of(kQueryMark + kFragmentMark, start);
    // Without a mark path_end is npos, and the huge count that results makes substr take the rest
    // of the text. The query below relies on the same when no fragment follows.
    uri.path = text.substr(start, path_end - start);
    if (path_end == std::wstring::npos) {
        return;
    }
    std::size_t fragment_start = path_end;
    if (text.compare(path_end, 1, kQueryMark) == 0) {
        fragment_start = text.find(kFragmentMark, path_end);
        uri.query = text.substr(path_end, fragment_start - path_end);
    }
    if (fragment_start != std::wstring::npos) {
        uri.fragment = text.substr(fragment_start);
    }
}

// Reads "me:pw@host:81" as user "me", password "pw", host "host" and port 81. A user part without
// a colon is refused, and without a port the field keeps its 0.
void ParseAuthority(std::wstring_view authority, UriImpl& uri) {
    std::wstring_view host_part = authority;
    const std::size_t at = authority.find(kUserEnd);
    if (at != std::wstring_view::npos) {
        const std::wstring_view user_info = authority.substr(0, at);
        // The first colon divides, so a password may itself hold colons: "a:b:c" is user "a" and
        // password "b:c".
        const std::size_t colon = user_info.find(kPasswordMark);
        if (colon == std::wstring_view::npos) {
            Fail("Invalid Uri. Uri user could not be located.");
        }
        uri.user = user_info.substr(0, colon);
        uri.password = user_info.substr(colon + 1);
        host_part = authority.substr(at + 1);
        if (host_part.empty()) {
            Fail("Invalid Uri. The Host could not be located and parsed.");
        }
    }
    const std::size_t colon = host_part.find(kPortMark);
    if (colon == std::wstring_view::npos) {
        uri.host = host_part;
        return;
    }
    uri.host = host_part.substr(0, colon);
    uri.port = ParsePort(host_part.substr(colon + 1));
}

}  // namespace

Uri::Uri(const std::wstring& text) {
    auto uri = std::make_shared<UriImpl>();
    uri->source = text;

    std::size_t pos = 0;
    const std::size_t scheme_end = text.find(kSchemeEnd);
    if (scheme_end != std::wstring::npos) {
        uri->scheme = ParseScheme(std::wstring_view(text).substr(0, scheme_end));
        pos = scheme_end + kSchemeEnd.size();
    }

    // Without a colon pos is still 0, so "//host/x" is read as an authority with no scheme. pos is
    // at most the text's length, which compare accepts without throwing.
    if (text.compare(pos, kAuthorityMark.size(), kAuthorityMark) != 0) {
        // No authority: the whole text is taken as a path.
        std::wstring rest = text;
        // Together with the authority branch, whose path starts at its "/", this makes every path
        // begin with "/": "a/b" becomes "/a/b" and an empty text "/".
        if (rest.compare(0, kAuthorityEnd.size(), kAuthorityEnd) != 0) {
            rest.insert(0, kAuthorityEnd);
        }
        SplitPath(rest, 0, *uri);
        impl_ = std::move(uri);
        return;
    }

    const std::size_t authority_start = pos + kAuthorityMark.size();
    const std::size_t authority_end = text.find(kAuthorityEnd, authority_start);
    if (authority_end == std::wstring::npos || authority_end == authority_start) {
        Fail("Invalid Uri. The Hierarchy could not be located and parsed.");
    }
    ParseAuthority(std::wstring_view(text).substr(authority_start, authority_end - authority_start),
                   *uri);
    SplitPath(text, authority_end, *uri);
    impl_ = std::move(uri);
}

std::wstring ShownAddress(const std::wstring& url) {
    std::wstring shown = url.substr(0, url.find_first_of(kQueryMark + kFragmentMark));
    const std::size_t mark = shown.find(kAuthorityMark);
    const std::size_t start = mark == std::wstring::npos ? 0 : mark + kAuthorityMark.size();
    // When no "/" follows, find gives npos and the minimum turns it into the end of the text.
    const std::size_t end = std::min(shown.find(kAuthorityEnd, start), shown.size());
    const std::size_t at = shown.rfind(kUserEnd, end == 0 ? 0 : end - 1);
    // rfind searches back to the start of the text, so a match ahead of the authority has to be
    // ruled out here.
    if (at != std::wstring::npos && at >= start && at < end) {
        shown.erase(start, at + kUserEnd.size() - start);
    }
    return shown;
}

std::wstring Uri::GetScheme() const {
    switch (impl_->scheme) {
        case UriScheme::Http:
            return kHttp;
        case UriScheme::Https:
            return kHttps;
        case UriScheme::Ftp:
            return kFtp;
        case UriScheme::None:
            break;
    }
    return {};
}

}  // namespace Engine::Net
