#include "interop/server.h"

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

}  // namespace Interop
