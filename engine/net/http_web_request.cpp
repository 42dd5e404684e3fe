/*
 * Turns a configured request into one exchange over libcurl and gathers its reply. Create parses
 * the URL first, so a malformed one throws before a request exists. GetResponse then hands a sink
 * to the implementation's Send, which fills it; the in-memory form leaves the buffer shared by the
 * request and the response it returns.
 */
#include "engine/net/http_web_request.h"

#include <algorithm>

#include "core/exceptions.h"
#include "engine/net/curl_web_request.h"

namespace Engine::Net {

std::string GetMethodText(HttpMethod method) {
    switch (method) {
        case HttpMethod::Get:
            return "GET";
        case HttpMethod::Put:
            return "PUT";
        case HttpMethod::Head:
            return "HEAD";
        case HttpMethod::Post:
            return "POST";
    }
    return "UNKNOWN";
}

MemoryReplySink::MemoryReplySink(std::size_t max_length)
    : max_length_(max_length), body_(std::make_shared<std::vector<char>>()) {}

void MemoryReplySink::Begin(std::int64_t announced_length) {
    if (announced_length < 0) {
        return;
    }
    if (static_cast<std::uint64_t>(announced_length) > max_length_) {
        ThrowTooLong();
    }
    body_->reserve(static_cast<std::size_t>(announced_length));
}

void MemoryReplySink::Write(const char* data, std::size_t size) {
    // The stored size never passes the limit, so this subtraction cannot wrap. With a limit of 10
    // and 8 bytes stored, 3 more throw because 3 > 2.
    if (size > max_length_ - body_->size()) {
        ThrowTooLong();
    }
    if (body_->capacity() - body_->size() < size) {
        // Doubling spares small writes a reallocation each time, and the limit caps it: a full
        // buffer of 100 under a limit of 150 grows to 150, not 200.
        body_->reserve(std::min(max_length_, std::max(body_->size() + size, body_->size() * 2)));
    }
    body_->insert(body_->end(), data, data + size);
}

void MemoryReplySink::ThrowTooLong() const {
    throw core::reply_too_long_exception("The reply is longer than the limit of " +
                                         std::to_string(max_length_) + " bytes.");
}

HttpWebResponse::HttpWebResponse(std::shared_ptr<const std::vector<char>> body)
    : impl_(std::make_shared<HttpWebResponseImpl>()) {
    impl_->body = std::move(body);
}

std::shared_ptr<HttpWebRequest> HttpWebRequest::Create(const std::wstring& url) {
    auto uri = std::make_shared<Uri>(url);
    return std::make_shared<HttpWebRequest>(std::make_shared<CurlWebRequestImpl>(std::move(uri)));
}

std::shared_ptr<HttpWebResponse> HttpWebRequest::GetResponse() {
    // Dropped first, so a Send that throws leaves no earlier reply behind.
    impl_->reply.reset();
    MemoryReplySink sink(impl_->max_reply_length);
    impl_->Send(sink);
    impl_->reply = sink.Take();
    return std::make_shared<HttpWebResponse>(impl_->reply);
}

void HttpWebRequest::GetResponse(IReplySink& sink) {
    impl_->reply.reset();
    impl_->Send(sink);
}

}  // namespace Engine::Net
