#pragma once
// The libcurl implementation of a request: one easy handle per exchange, made on the calling
// thread in Send and released when the next exchange starts or the request goes away. Peer
// certificates and host names are always verified; redirects are followed over http and https
// only (https never to http). Failures are thrown as described in net/http_web_request.h.
#include <memory>

#include "net/http_web_request.h"

namespace Engine::Net {

class CurlWebRequestImpl : public HttpWebRequestImpl {
public:
    explicit CurlWebRequestImpl(std::shared_ptr<Uri> parsed);
    ~CurlWebRequestImpl() override;
    void Send(IReplySink& sink) override;

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

}  // namespace Engine::Net
