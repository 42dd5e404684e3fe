#pragma once
// A minimal libcurl client for the service self-tests: one blocking exchange per call, TLS
// verified against the given CA file. Never throws; the curl result code tells what failed. Its
// time is bounded only against a hang, unless a case sets a time of its own to see it pass.
#include <curl/curl.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/waits.h"

namespace lumivale::test {

struct ProbeReply {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    std::string location;  // the Location header of a redirect
};

struct ProbeRequest {
    ProbeRequest(std::string url_, std::string ca_file_)
        : url(std::move(url_)), ca_file(std::move(ca_file_)) {}
    std::string url;
    std::string ca_file;
    std::string method = "GET";
    std::string body;
    std::vector<std::string> headers;  // "Name: value"
    long timeout_ms = kHangGuardMs;
};

ProbeReply probe(const ProbeRequest& request);

// The reply document of a protocol operation sent with the account's authorization.
ProbeReply call(const std::string& base_url, const std::string& ca_file, const std::string& path,
                const std::string& authorization, const std::string& document = {});

// A request document: prolog, then `body` (which holds the root element written with the "lv"
// prefix; "NS" in it is replaced by the namespace declaration).
std::string document(const std::string& body);

}  // namespace lumivale::test
