#pragma once
// The synchronous HTTP(S) client: a request object is configured, then asked for its response,
// which sends it on the calling thread over its own connection. Statuses of 400 and more throw
// core::http_exception with the status; transport failures throw it with status 0 (a scheme the
// client cannot speak throws core::not_supported_exception). TLS peers and host names are always
// verified; every exchange ends by its deadline (SetDeadline). One request object belongs to one
// thread; any number of requests may run at once. A thread that carries a cancel flag
// (engine/net/cancel_flag.h) has its requests aborted when it is set.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/uri.h"

namespace Engine::Net {

enum class HttpMethod : std::int32_t { Get = 1, Put = 2, Head = 3, Post = 4 };

// "GET", "PUT", "HEAD", "POST"; "UNKNOWN" for any other value.
std::string GetMethodText(HttpMethod method);

// Receives a reply body as it arrives. Begin is called once before the first byte (also for an
// empty body) with the announced length, or -1 when the server announced none. A sink signals a
// failure by throwing a core exception, which ends the transfer and reaches the caller unchanged.
class IReplySink {
public:
    virtual ~IReplySink() = default;
    virtual void Begin(std::int64_t announced_length) = 0;
    virtual void Write(const char* data, std::size_t size) = 0;
};

// The longest a whole exchange may take unless a request sets its own deadline: ten minutes, in
// which even a slow line (a few KiB/s) moves the largest photo both ways.
constexpr std::int32_t kDefaultDeadlineMs = 10 * 60 * 1000;

// The longest reply body kept in memory unless a request sets its own limit: a listing of about
// 390,000 real photos (what its readers keep of a reply is bounded by their own budget).
constexpr std::size_t kDefaultMaxReplyLength = 128U * 1024U * 1024U;

// Gathers a reply in memory, growing as needed up to a limit; a longer reply throws
// core::reply_too_long_exception (an http_exception of status 0). Not thread-safe.
class MemoryReplySink : public IReplySink {
public:
    explicit MemoryReplySink(std::size_t max_length);
    void Begin(std::int64_t announced_length) override;
    void Write(const char* data, std::size_t size) override;
    std::shared_ptr<std::vector<char>> Take() { return std::move(body_); }

private:
    [[noreturn]] void ThrowTooLong() const;

    std::size_t max_length_;
    std::shared_ptr<std::vector<char>> body_;
};

// Request state shared by the implementations; Send performs one exchange into the sink.
class HttpWebRequestImpl {
public:
    explicit HttpWebRequestImpl(std::shared_ptr<Uri> parsed) : uri(std::move(parsed)) {}
    HttpWebRequestImpl(const HttpWebRequestImpl&) = delete;
    HttpWebRequestImpl& operator=(const HttpWebRequestImpl&) = delete;
    virtual ~HttpWebRequestImpl() = default;
    virtual void Send(IReplySink& sink) = 0;

    std::shared_ptr<Uri> uri;
    HttpMethod method = HttpMethod::Get;
    std::map<std::wstring, std::wstring> headers;
    std::int32_t timeout = 90000;
    std::int32_t reply_wait_timeout = 0;
    std::int32_t deadline = kDefaultDeadlineMs;
    std::shared_ptr<std::vector<char>> reply;
    std::vector<char> body;
    std::wstring extra_ca_file;
    std::size_t max_reply_length = kDefaultMaxReplyLength;
};

// The reply of one successful exchange (status below 400); it shares the request's reply buffer.
class HttpWebResponseImpl {
public:
    virtual ~HttpWebResponseImpl() = default;
    std::shared_ptr<const std::vector<char>> body;
};

// The body of one successful exchange; shares the request's reply buffer.
class HttpWebResponse {
public:
    explicit HttpWebResponse(std::shared_ptr<const std::vector<char>> body);
    virtual ~HttpWebResponse() = default;

    const char* GetBody() const noexcept { return impl_->body->data(); }
    std::int32_t GetLength() const noexcept {
        return static_cast<std::int32_t>(impl_->body->size());
    }

private:
    std::shared_ptr<HttpWebResponseImpl> impl_;
};

// A request to configure and send; one thread at a time, failures thrown.
class HttpWebRequest {
public:
    // Parses the URL (the core::http_exception texts of Uri) and makes a request for it.
    static std::shared_ptr<HttpWebRequest> Create(const std::wstring& url);

    explicit HttpWebRequest(std::shared_ptr<HttpWebRequestImpl> impl) : impl_(std::move(impl)) {}
    virtual ~HttpWebRequest() = default;

    void SetMethod(HttpMethod method) { impl_->method = method; }
    // Bounds connecting and every stretch without progress, in milliseconds; 0 or less: none.
    void SetTimeout(std::int32_t milliseconds) { impl_->timeout = milliseconds; }
    // Bounds every stretch without progress once connected (the wait for the reply's first byte
    // and every pause between its bytes) when longer than the time-out: a reply the server takes
    // long to prepare, or makes in parts. The time-out bounds them otherwise; with no time-out
    // none is bounded but by the deadline.
    void SetReplyWaitTimeout(std::int32_t milliseconds) {
        impl_->reply_wait_timeout = milliseconds;
    }
    // Bounds the whole exchange, however its bytes trickle in, in milliseconds; 0 or less keeps
    // the default deadline: no exchange is unbounded.
    void SetDeadline(std::int32_t milliseconds) {
        impl_->deadline = milliseconds > 0 ? milliseconds : kDefaultDeadlineMs;
    }
    void SetBody(const std::vector<char>& body) { impl_->body = body; }
    void SetBody(std::vector<char>&& body) { impl_->body = std::move(body); }
    // A name already present keeps its first value.
    void AddHeader(const std::wstring& name, const std::wstring& value) {
        impl_->headers.emplace(name, value);
    }
    void SetUserAgent(const std::wstring& agent) { AddHeader(L"User-Agent", agent); }
    // A CA certificate file trusted in addition to the system's; empty for none.
    void SetExtraCaFile(const std::wstring& path) { impl_->extra_ca_file = path; }
    // The longest body that GetResponse keeps in memory.
    void SetMaxReplyLength(std::size_t bytes) { impl_->max_reply_length = bytes; }

    // Sends the request (again on every call) and returns its reply gathered in memory.
    std::shared_ptr<HttpWebResponse> GetResponse();
    // Sends the request and streams the reply body into the sink; no length limit applies.
    void GetResponse(IReplySink& sink);

private:
    std::shared_ptr<HttpWebRequestImpl> impl_;
};

}  // namespace Engine::Net
