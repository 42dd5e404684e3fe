#pragma once
// The transport over the HTTP client: every call builds its own request with the user agent
// "Lumivale Client Application" and sends it on the calling thread; the object holds only its
// base URL, the extra CA file it trusts, its call time-out, the wait of its streamed replies and
// its call deadline, so it is safe to share between threads. Downloads stream into a temporary
// file beside the target that is renamed into place only after the whole body arrived; a download
// longer than MaxDownloadLength is refused, and a failed download leaves an existing file
// untouched and no partial file. An endpoint made https only refuses any other address
// (core::not_supported_exception) before anything is sent.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/net/http_web_request.h"
#include "interop/server.h"

namespace Interop {

class NetworkServer : public Server {
public:
    // A call fails when its connection cannot be made, or no byte moves, within this time.
    static constexpr std::int32_t DefaultCallTimeoutMs = 3000;
    // A streamed reply (a photo list or its descriptions, which the service may take long to
    // prepare for a large account, or make in parts with pauses between them) is waited for this
    // long for its first byte and across every pause between its bytes, if longer than the call
    // time-out; every other reply keeps the call time-out.
    static constexpr std::int32_t StreamedWaitMs = 30000;
    // Every call, upload and download ends within this time, however its bytes trickle in.
    static constexpr std::int32_t DefaultCallDeadlineMs = Engine::Net::kDefaultDeadlineMs;

    // The longest file a download stores: far above the service's largest photo (a scaled
    // 1600 x 1200 JPEG) or thumbnail.
    static constexpr std::uint64_t MaxDownloadLength = 64ULL * 1024 * 1024;

    // ca_file: a CA certificate file trusted in addition to the system's (empty for none).
    // https_only: every address must be https (the service and the storage it grants).
    // streamed_wait_ms: the wait of a streamed reply (StreamedWaitMs; 0 or less keeps it).
    explicit NetworkServer(std::wstring base_url, std::wstring ca_file = {},
                           std::int32_t call_timeout_ms = DefaultCallTimeoutMs,
                           std::int32_t call_deadline_ms = DefaultCallDeadlineMs,
                           bool https_only = true, std::int32_t streamed_wait_ms = StreamedWaitMs);

    std::wstring RefusedBaseAddress() const override;

protected:
    std::wstring DoPost(const std::wstring& path, const std::vector<char>& body,
                        const ServerHeaders& headers) override;
    void DoPutFile(const std::wstring& url, const std::wstring& local_path,
                   const ServerHeaders& headers) override;
    void DoGetFile(const std::wstring& url, const std::wstring& local_path,
                   const ServerHeaders& headers) override;
    std::wstring DoGet(const std::wstring& path, const ServerHeaders& headers) override;
    std::string DoPostUtf8(const std::wstring& path, const std::vector<char>& body,
                           const ServerHeaders& headers) override;
    std::string DoGetUtf8(const std::wstring& path, const ServerHeaders& headers) override;
    void DoPostInto(const std::wstring& path, std::vector<char> body, const ServerHeaders& headers,
                    Engine::Net::IReplySink& sink) override;
    void DoGetInto(const std::wstring& path, const ServerHeaders& headers,
                   Engine::Net::IReplySink& sink) override;

private:
    // A request with the user agent, the extra CA file and the call deadline.
    std::shared_ptr<Engine::Net::HttpWebRequest> MakeRequest(const std::wstring& url) const;
    // A protocol call or download: the request with its method, headers and the call time-out.
    std::shared_ptr<Engine::Net::HttpWebRequest> MakeCall(const std::wstring& url,
                                                          Engine::Net::HttpMethod method,
                                                          const ServerHeaders& headers) const;

    bool https_only_;
    std::wstring ca_file_;
    std::int32_t call_timeout_ms_;
    std::int32_t call_deadline_ms_;
    std::int32_t streamed_wait_ms_;
};

}  // namespace Interop
