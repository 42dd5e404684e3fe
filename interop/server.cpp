/*
 * Supplies the default layers of the transport, so an implementation need only provide the pure
 * virtual calls: DoPostInto builds on DoPostUtf8, which encodes the text of DoPost, and the Get
 * side does the same. Overriding the bytes form therefore also changes what the default sink form
 * delivers.
 */
#include "interop/server.h"

#include <cstdint>

#include "core/text.h"

namespace Interop {

std::wstring Server::MakeUrl(const std::wstring& path) const {
    return base_url_.empty() ? path : base_url_ + path;
}

std::string Server::DoPostUtf8(const std::wstring& path, const std::vector<char>& body,
                               const ServerHeaders& headers) {
    return core::wide_to_utf8(DoPost(path, body, headers));
}

std::string Server::DoGetUtf8(const std::wstring& path, const ServerHeaders& headers) {
    return core::wide_to_utf8(DoGet(path, headers));
}

namespace {

void HandOver(const std::string& reply, Engine::Net::IReplySink& sink) {
    // An empty reply still announces size 0, but no Write follows.
    sink.Begin(static_cast<std::int64_t>(reply.size()));
    if (!reply.empty()) {
        sink.Write(reply.data(), reply.size());
    }
}

}  // namespace

void Server::DoPostInto(const std::wstring& path, std::vector<char> body,
                        const ServerHeaders& headers, Engine::Net::IReplySink& sink) {
    // The whole reply is fetched first, so a request that throws leaves the sink untouched.
    HandOver(DoPostUtf8(path, body, headers), sink);
}

void Server::DoGetInto(const std::wstring& path, const ServerHeaders& headers,
                       Engine::Net::IReplySink& sink) {
    HandOver(DoGetUtf8(path, headers), sink);
}

}  // namespace Interop
