#pragma once
// The one transport of the protocol: posts or gets a document and returns the reply text,
// fetches a URL into a local file and sends a local file to a URL. The base URL is put in front
// of every path (an empty base takes the text as an absolute URL). Implementations hold no state
// between calls, so one object may serve several threads at once; every call runs on its caller's
// thread. Failures are core exceptions: core::http_exception for transport and HTTP errors,
// core::invalid_operation_exception for local files.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/net/http_web_request.h"

namespace Interop {

using ServerHeaders = std::map<std::wstring, std::wstring>;

class Server {
public:
    explicit Server(std::wstring base_url) : base_url_(std::move(base_url)) {}
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    virtual ~Server() = default;

    const std::wstring& GetBaseUrl() const noexcept { return base_url_; }
    // Base + text, or the text alone when the base is empty.
    std::wstring MakeUrl(const std::wstring& path) const;
    // A text naming the base address (without any user name or password) and why this transport
    // refuses it before anything is sent; empty when it takes it, as by default.
    virtual std::wstring RefusedBaseAddress() const { return {}; }

    // POSTs the UTF-8 body; the reply decoded from UTF-8 (an empty text when it is not UTF-8).
    std::wstring Post(const std::wstring& path, const std::vector<char>& body,
                      const ServerHeaders& headers) {
        return DoPost(path, body, headers);
    }
    // Sends the file's bytes by PUT; the headers are not used.
    void PutFile(const std::wstring& url, const std::wstring& local_path,
                 const ServerHeaders& headers) {
        DoPutFile(url, local_path, headers);
    }
    // Stores the reply body as the local file, replacing it only once the whole body arrived.
    void GetFile(const std::wstring& url, const std::wstring& local_path,
                 const ServerHeaders& headers) {
        DoGetFile(url, local_path, headers);
    }
    std::wstring Get(const std::wstring& path, const ServerHeaders& headers) {
        return DoGet(path, headers);
    }
    // Post and Get with the reply as its UTF-8 bytes (empty when they are not UTF-8), for
    // readers that parse and keep the bytes as they came.
    std::string PostUtf8(const std::wstring& path, const std::vector<char>& body,
                         const ServerHeaders& headers) {
        return DoPostUtf8(path, body, headers);
    }
    std::string GetUtf8(const std::wstring& path, const ServerHeaders& headers) {
        return DoGetUtf8(path, headers);
    }
    // Post and Get with the reply's bytes handed to the sink as they arrive, for readers that
    // take a reply in parts and hold none of it whole.
    // The body moves into the request, so that a long one is not held twice.
    void PostInto(const std::wstring& path, std::vector<char> body, const ServerHeaders& headers,
                  Engine::Net::IReplySink& sink) {
        DoPostInto(path, std::move(body), headers, sink);
    }
    void GetInto(const std::wstring& path, const ServerHeaders& headers,
                 Engine::Net::IReplySink& sink) {
        DoGetInto(path, headers, sink);
    }

protected:
    virtual std::wstring DoPost(const std::wstring& path, const std::vector<char>& body,
                                const ServerHeaders& headers) = 0;
    virtual void DoPutFile(const std::wstring& url, const std::wstring& local_path,
                           const ServerHeaders& headers) = 0;
    virtual void DoGetFile(const std::wstring& url, const std::wstring& local_path,
                           const ServerHeaders& headers) = 0;
    virtual std::wstring DoGet(const std::wstring& path, const ServerHeaders& headers) = 0;
    // By default the text of DoPost and DoGet, encoded; a transport that receives bytes hands
    // them over as they are.
    virtual std::string DoPostUtf8(const std::wstring& path, const std::vector<char>& body,
                                   const ServerHeaders& headers);
    virtual std::string DoGetUtf8(const std::wstring& path, const ServerHeaders& headers);
    // By default the bytes of DoPostUtf8 and DoGetUtf8, handed over whole; a transport that
    // receives bytes hands them over as they come.
    virtual void DoPostInto(const std::wstring& path, std::vector<char> body,
                            const ServerHeaders& headers, Engine::Net::IReplySink& sink);
    virtual void DoGetInto(const std::wstring& path, const ServerHeaders& headers,
                           Engine::Net::IReplySink& sink);

private:
    std::wstring base_url_;
};

}  // namespace Interop
