#pragma once
// The libcurl implementation of a request. Each thread keeps one easy handle for its exchanges,
// so a thread's requests to one host reuse its open connection (keep-alive) and TLS session; an
// exchange started while the thread's handle is in use gets a handle of its own. Peer
// certificates and host names are always verified; redirects are followed over http and https
// only (https never to http). Failures are thrown as described in engine/net/http_web_request.h.
#include <memory>
#include <string>

#include "engine/net/http_web_request.h"

namespace Engine::Net {

class CurlWebRequestImpl : public HttpWebRequestImpl {
public:
    explicit CurlWebRequestImpl(std::shared_ptr<Uri> parsed);
    ~CurlWebRequestImpl() override;
    void Send(IReplySink& sink) override;

    // Defined beside Send: the easy handle a thread keeps between its exchanges, and the state
    // of one exchange that libcurl's callbacks share.
    struct Handle;
    struct Transfer;

private:
    // The steps of Send, in order; each sets its part of the transfer's handle.
    void SetHeaders(Transfer& transfer) const;
    // The URL, the protocols and redirects allowed, TLS verification and the extra CA file.
    void SetTarget(Transfer& transfer, const std::string& url) const;
    // The connect time-out, the idle watch (the wait for the first byte among it), the deadline
    // (no later than the thread's bound, `bound_left` milliseconds from now, -1: none) and the
    // cancel flag's hold on the sockets.
    void WatchTransfer(Transfer& transfer, long bound_left) const;
    static void SetReplyCallbacks(Transfer& transfer);
    void SetMethodAndBody(Transfer& transfer) const;
    // After the exchange: a cancel, a sink's failure, an error status or a transport failure
    // is thrown as the client's exception.
    static void ThrowIfFailed(const Transfer& transfer);
    // Refuses a final error status and opens the sink for a reply without a body.
    static void FinishReply(Transfer& transfer);

    std::unique_ptr<Handle> handle_;
};

}  // namespace Engine::Net
