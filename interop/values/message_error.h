#pragma once
// The error the service reported for one item or for a whole reply: a code and the service's
// message as sent. Held by shared pointer; no locks, one thread at a time.
#include <string>

#include "interop/values/coded_values.h"

namespace Interop {

class MessageError {
public:
    explicit MessageError(std::wstring message = std::wstring())
        : code_(MessageErrorCode::Undefined()), message_(std::move(message)) {}
    virtual ~MessageError() = default;

    const MessageErrorCode& GetCode() const noexcept { return code_; }
    void SetCode(const MessageErrorCode& code) { code_ = code; }
    std::wstring GetMessage() const { return message_; }
    void SetMessage(std::wstring message) { message_ = std::move(message); }

private:
    MessageErrorCode code_;
    std::wstring message_;
};

}  // namespace Interop
