/*
 * Runs single HTTP exchanges through libcurl and builds the XML documents they send. call turns a
 * path, an authorization and a document into a ProbeRequest and passes it to probe, which opens a
 * curl handle for that one exchange and frees it afterwards, so no connection or cookie carries
 * over to the next.
 */
#include "tests/tools/http_probe.h"

namespace lumivale::test {
namespace {

// libcurl may deliver a body in several pieces, hence the append; returning any other count than
// it passed would abort the transfer.
std::size_t append(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

}  // namespace

ProbeReply probe(const ProbeRequest& request) {
    ProbeReply reply;
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        reply.code = CURLE_FAILED_INIT;
        return reply;
    }
    curl_slist* headers = nullptr;
    for (const std::string& header : request.headers) {
        headers = curl_slist_append(headers, header.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, request.ca_file.c_str());
    // Drops libcurl's default certificate directory, so that only ca_file decides which servers
    // verify.
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.timeout_ms);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    // libcurl keeps a pointer to the body without copying it, so request must outlive the
    // transfer. The explicit size lets a body contain zero bytes.
    if (request.method == "POST" || request.method == "PUT") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
    }
    // Replaces just the method name: a PUT is sent as the POST set up above, a DELETE as a GET.
    if (request.method != "GET" && request.method != "POST") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    reply.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    char* location = nullptr;
    // Redirects are not followed; this is the URL libcurl would go to next. The handle owns the
    // string, so it is copied before the cleanup.
    if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK &&
        location != nullptr) {
        reply.location = location;
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return reply;
}

ProbeReply call(const std::string& base_url, const std::string& ca_file, const std::string& path,
                const std::string& authorization, const std::string& document) {
    ProbeRequest request(base_url + path, ca_file);
    request.method = document.empty() ? "GET" : "POST";
    request.body = document;
    if (!authorization.empty()) {
        request.headers.push_back("Authorization: " + authorization);
    }
    return probe(request);
}

std::string document(const std::string& body) {
    std::string text = body;
    const std::string declaration =
        "xmlns:lv=\"http://schemas.lumivale.invalid/protocol/1.0/client-server.xsd\"";
    // Only the first "NS" is replaced, so none may come before the one in the root element.
    const std::size_t at = text.find("NS");
    if (at != std::string::npos) {
        text.replace(at, 2, declaration);
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + text;
}

}  // namespace lumivale::test
