#include "engine/net/curl_errors.h"

#include <cstring>
#include <string>

#include "core/exceptions.h"

namespace Engine::Net {

namespace {

constexpr const char* kTimedOut = "Sending a Request: The request timed out.";
constexpr const char* kNotResolved = "The server name cannot be resolved.";
constexpr const char* kCannotConnect = "Connection to the server failed.";
constexpr const char* kConnectionError =
    "Sending Request. The connection with the server has been reset or terminated, or an "
    "incompatible SSL protocol was encountered.";
constexpr const char* kUnverified =
    "The server's identity could not be verified: its certificate does not name this server, "
    "is not valid at this time, or is not signed by a trusted authority. Nothing was sent to it.";
constexpr const char* kRedirectFailed =
    "The redirection failed because either the scheme changed or all attempts made to redirect "
    "failed.";
constexpr const char* kInvalidResponse = "The server response could not be parsed.";
constexpr const char* kOutOfMemory =
    "Not enough memory was available to complete the requested operation.";
constexpr const char* kInvalidUrl = "The URL is invalid.";
constexpr const char* kUnsupportedScheme =
    "The URL scheme could not be recognized, or is not supported.";
constexpr const char* kHeaderSizeOverflow =
    "The size of headers received exceeds the limit for the request handle.";
constexpr const char* kCancelled = "The operation was canceled.";
constexpr const char* kClientCertNeeded =
    "Sending Request. The secure HTTP server requires a client certificate.";
constexpr const char* kOther = "There is a HTTP error.";

struct Row {
    CURLcode code;
    const char* text;
};

// libcurl's failures by kind; a code not listed is "There is a HTTP error.".
constexpr Row kTable[] = {
    {CURLE_OPERATION_TIMEDOUT, kTimedOut},
    {CURLE_COULDNT_RESOLVE_HOST, kNotResolved},
    {CURLE_COULDNT_RESOLVE_PROXY, kNotResolved},
    {CURLE_COULDNT_CONNECT, kCannotConnect},
    {CURLE_SEND_ERROR, kConnectionError},
    {CURLE_RECV_ERROR, kConnectionError},
    {CURLE_PARTIAL_FILE, kConnectionError},
    {CURLE_GOT_NOTHING, kConnectionError},
    {CURLE_SSL_CONNECT_ERROR, kConnectionError},
    {CURLE_PEER_FAILED_VERIFICATION, kUnverified},
    {CURLE_SSL_CACERT_BADFILE, kUnverified},
    {CURLE_SSL_ISSUER_ERROR, kUnverified},
    {CURLE_SSL_PINNEDPUBKEYNOTMATCH, kUnverified},
    {CURLE_SSL_INVALIDCERTSTATUS, kUnverified},
    {CURLE_SSL_CRL_BADFILE, kUnverified},
    {CURLE_SSL_CLIENTCERT, kClientCertNeeded},
    {CURLE_TOO_MANY_REDIRECTS, kRedirectFailed},
    {CURLE_WEIRD_SERVER_REPLY, kInvalidResponse},
    {CURLE_BAD_CONTENT_ENCODING, kInvalidResponse},
    {CURLE_HTTP2, kInvalidResponse},
    {CURLE_HTTP2_STREAM, kInvalidResponse},
    {CURLE_OUT_OF_MEMORY, kOutOfMemory},
    {CURLE_URL_MALFORMAT, kInvalidUrl},
    {CURLE_ABORTED_BY_CALLBACK, kCancelled},
};

// The codes with which libcurl reports a reply that it cannot take in.
bool IsBrokenReply(CURLcode code) {
    return code == CURLE_RECV_ERROR || code == CURLE_OUT_OF_MEMORY ||
           code == CURLE_WEIRD_SERVER_REPLY || code == CURLE_PARTIAL_FILE ||
           code == CURLE_BAD_CONTENT_ENCODING;
}

}  // namespace

void ThrowCurlFailure(const CurlFailure& failure) {
    if (failure.code == CURLE_UNSUPPORTED_PROTOCOL) {
        // libcurl names a refused scheme ('Protocol "ftp" not supported ...'); any other
        // failure of this code is a reply that is not HTTP (no or a bad status line).
        if (std::strstr(failure.detail, "Protocol \"") == nullptr) {
            throw core::http_exception(kInvalidResponse, 0);
        }
        if (failure.after_redirect) {
            throw core::http_exception(kRedirectFailed, 0);
        }
        ThrowUnsupportedScheme();
    }
    // A reply that breaks off is a reset connection, one that is broken while it arrives (bad
    // chunk framing, oversized headers) is a reply that cannot be parsed. Only the codes of a
    // broken reply are read this way: the texts of the others carry host names and URLs.
    if (IsBrokenReply(failure.code) && std::strstr(failure.detail, "chunk") != nullptr) {
        throw core::http_exception(kInvalidResponse, 0);
    }
    // libcurl's header buffer refuses to grow past its limit with an out-of-memory code and no
    // detail: a header line without end is reported as headers too large.
    const bool header_overflow = std::strstr(failure.detail, "header") != nullptr &&
                                 (std::strstr(failure.detail, "Too large") != nullptr ||
                                  std::strstr(failure.detail, "Rejected") != nullptr);
    if (IsBrokenReply(failure.code) &&
        (header_overflow || (failure.code == CURLE_OUT_OF_MEMORY && failure.in_headers))) {
        throw core::http_exception(kHeaderSizeOverflow, 0);
    }
    for (const Row& row : kTable) {
        if (row.code == failure.code && row.text == kUnverified) {
            throw core::identity_exception(row.text);
        }
        if (row.code == failure.code) {
            throw core::http_exception(row.text, 0);
        }
    }
    throw core::http_exception(kOther, 0);
}

void ThrowInvalidUrl() {
    throw core::http_exception(kInvalidUrl, 0);
}

void ThrowUnsupportedScheme() {
    throw core::not_supported_exception(kUnsupportedScheme);
}

void ThrowOutOfMemory() {
    throw core::http_exception(kOutOfMemory, 0);
}

}  // namespace Engine::Net
