#pragma once
// The libcurl implementation of a request. Each thread keeps one easy handle for its exchanges,
// so a thread's requests to one host reuse its open connection (keep-alive) and TLS session; an
// exchange started while the thread's handle is in use gets a handle of its own. Peer
// certificates and host names are always verified; redirects are followed over http and https
// only (https never to http). Failures are thrown as described in engine/net/http_web_request.h.
#include <memory>

#include "engine/net/http_web_request.h"

namespace Engine::Net {

class CurlWebRequestImpl : public HttpWebRequestImpl {
public:
    explicit CurlWebRequestImpl(std::shared_ptr<Uri> parsed);
    ~CurlWebRequestImpl() override;
    void Send(IReplySink& sink) override;

    struct Handle;

private:
    std::unique_ptr<Handle> handle_;
};

}  // namespace Engine::Net
