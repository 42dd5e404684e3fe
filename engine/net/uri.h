#pragma once
// A parsed URL: scheme, authority (user, password, host, port), path, query and fragment. The
// text is parsed once in the constructor, which throws core::http_exception (status 0) for a
// malformed URL, so a bad URL fails a request before any network activity. Copies share the
// parsed parts; the object is immutable and may be read from any thread.
#include <cstdint>
#include <memory>
#include <string>

namespace Engine::Net {

enum class UriScheme : std::int32_t { None = 0, Http = 1, Https = 2, Ftp = 3 };

// The parsed parts of a URL, shared by the copies of a Uri.
class UriImpl {
public:
    virtual ~UriImpl() = default;

    std::wstring source;
    UriScheme scheme = UriScheme::None;
    std::wstring host;
    std::int32_t port = 0;
    std::wstring user;
    std::wstring password;
    std::wstring path;
    std::wstring query;     // with its leading "?"
    std::wstring fragment;  // with its leading "#"
};

// A URL parsed once on construction; immutable, any thread.
class Uri {
public:
    explicit Uri(const std::wstring& text);

    // "http", "https", "ftp" (however the URL writes it), or an empty text when it names none.
    std::wstring GetScheme() const;
    UriScheme GetSchemeValue() const { return impl_->scheme; }
    const std::wstring& GetHost() const { return impl_->host; }
    // 0 when the URL names no port.
    std::int32_t GetPort() const { return impl_->port; }
    const std::wstring& GetUser() const { return impl_->user; }
    const std::wstring& GetPassword() const { return impl_->password; }
    const std::wstring& GetPath() const { return impl_->path; }
    const std::wstring& GetQuery() const { return impl_->query; }
    const std::wstring& GetFragment() const { return impl_->fragment; }
    std::wstring GetPathAndQuery() const { return impl_->path + impl_->query; }
    const std::wstring& GetSource() const { return impl_->source; }

private:
    std::shared_ptr<const UriImpl> impl_;
};

// The URL as it may be shown or logged: without the user name and password of its authority, its
// query and its fragment. Works on any text, also one that does not parse as a URL.
std::wstring ShownAddress(const std::wstring& url);

}  // namespace Engine::Net
