#pragma once
// Reads the service's error element: `error` with the children `code` and `message`. Owns the
// error it is reading; one handler per reply, on the parsing thread. Any other element is refused
// with core::argument_exception ("Cannot parse the start element: <name>").
#include <memory>
#include <string>
#include <vector>

#include "core/xml/expat_parser.h"
#include "interop/values/message_error.h"

namespace Interop {

class ErrorResponseHandler : public core::xml_content_handler {
public:
    void start_element(const std::wstring& name, const core::xml_attributes& attrs) override;
    void end_element(const std::wstring& name) override;
    void characters(const std::wstring& text) override;

    // The error of the most recent error element (empty when none was read or after Reset).
    std::shared_ptr<MessageError> GetResult() const { return current_; }
    void Reset() { current_.reset(); }

    static bool Accepts(const std::wstring& name);

private:
    std::shared_ptr<MessageError> current_;
    std::vector<std::wstring> open_;
};

}  // namespace Interop
