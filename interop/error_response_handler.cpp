/*
 * Builds a MessageError from parser events. The start of an error element makes an empty one, code
 * and message push their names on a stack, and text goes to the field named on top. The finished
 * error outlives its end tag, until the next error element or Reset.
 */
#include "interop/error_response_handler.h"

#include "core/exceptions.h"
#include "core/text.h"

namespace Interop {

namespace {

const std::wstring kError = L"error";
const std::wstring kCode = L"code";
const std::wstring kMessage = L"message";

}  // namespace

bool ErrorResponseHandler::Accepts(const std::wstring& name) {
    return name == kError || name == kCode || name == kMessage;
}

void ErrorResponseHandler::start_element(const std::wstring& name,
                                         const core::xml_attributes& /*attrs*/) {
    if (name == kError) {
        current_ = std::make_shared<MessageError>();
    } else if (name == kCode || name == kMessage) {
        open_.push_back(name);
    } else {
        throw core::argument_exception(
            core::wide_to_utf8(L"Cannot parse the start element: " + name));
    }
}

void ErrorResponseHandler::end_element(const std::wstring& name) {
    if (name == kError) {
        return;
    }
    if (name == kCode || name == kMessage) {
        if (!open_.empty()) {
            open_.pop_back();
        }
        return;
    }
    throw core::argument_exception(core::wide_to_utf8(L"Cannot parse the end element: " + name));
}

void ErrorResponseHandler::characters(const std::wstring& text) {
    // Text outside code and message, such as white space between the elements, is dropped, and so
    // is text that comes before an error element has been opened.
    if (open_.empty() || !current_) {
        return;
    }
    if (open_.back() == kCode) {
        current_->SetCode(MessageErrorCode::Parse(text));
    } else {
        current_->SetMessage(text);
    }
}

}  // namespace Interop
