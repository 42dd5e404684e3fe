#include "interop/server.h"

namespace Interop {

std::wstring Server::MakeUrl(const std::wstring& path) const {
    return base_url_.empty() ? path : base_url_ + path;
}

}  // namespace Interop
