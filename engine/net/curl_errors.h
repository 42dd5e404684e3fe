#pragma once
// Turns a failed libcurl transfer into the client's exceptions: core::http_exception with
// status 0 and the fixed text of the failure's kind (core::identity_exception when the server's
// certificate does not verify), or core::not_supported_exception for a scheme the client cannot
// speak. Stateless.
#include <curl/curl.h>

namespace Engine::Net {

struct CurlFailure {
    CURLcode code = CURLE_OK;
    bool after_redirect = false;  // the transfer had followed at least one redirect
    const char* detail = "";      // libcurl's error buffer
    bool in_headers = false;      // it ended while a reply's header block was arriving
};

[[noreturn]] void ThrowCurlFailure(const CurlFailure& failure);

// The texts the client raises itself, outside libcurl's own failures.
[[noreturn]] void ThrowInvalidUrl();
[[noreturn]] void ThrowUnsupportedScheme();
[[noreturn]] void ThrowOutOfMemory();

}  // namespace Engine::Net
