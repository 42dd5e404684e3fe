// The XML reader on arbitrary bytes: a document is read or refused with core::xml_exception, the
// handler sees balanced elements, and every text it receives is one UTF-8 can carry.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/exceptions.h"
#include "core/text.h"
#include "core/xml/expat_parser.h"
#include "fuzz/fuzz_support.h"

namespace {

class Balance : public core::xml_content_handler {
public:
    void start_element(const std::wstring& /*name*/, const core::xml_attributes& attrs) override {
        for (const auto& attribute : attrs) {
            text += attribute.second;
        }
        ++depth;
    }
    void characters(const std::wstring& chars) override { text += chars; }
    void end_element(const std::wstring& /*name*/) override {
        fuzz::Require(depth > 0, "an element ends after it starts");
        --depth;
    }
    int depth = 0;
    std::wstring text;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    core::expat_parser parser;
    Balance handler;
    try {
        parser.parse(reinterpret_cast<const char*>(data), size, &handler);
        fuzz::Require(handler.depth == 0, "a read document closes every element");
        fuzz::Require(handler.text.empty() || !core::wide_to_utf8(handler.text).empty(),
                      "every text is one UTF-8 can carry");
    } catch (const core::xml_exception&) {
    }
    return 0;
}
