// The URI parser on arbitrary text: a URL is parsed or refused with core::http_exception, and a
// parsed one keeps its source and a port in range.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/exceptions.h"
#include "core/text.h"
#include "fuzz/fuzz_support.h"
#include "engine/net/uri.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* begin = reinterpret_cast<const char*>(data);
    const std::wstring text = core::utf8_to_wide(begin, begin + size);
    try {
        const Engine::Net::Uri uri(text);
        fuzz::Require(uri.GetSource() == text, "the source is kept");
        fuzz::Require(uri.GetPort() >= 0 && uri.GetPort() <= 65535, "the port is in range");
        fuzz::Require(uri.GetQuery().empty() || uri.GetQuery()[0] == L'?', "a query starts with ?");
        fuzz::Require(uri.GetFragment().empty() || uri.GetFragment()[0] == L'#',
                      "a fragment starts with #");
        static_cast<void>(uri.GetScheme());
        static_cast<void>(uri.GetPathAndQuery());
    } catch (const core::http_exception& e) {
        fuzz::Require(e.status() == 0, "a malformed URL fails with status 0");
    }
    return 0;
}
