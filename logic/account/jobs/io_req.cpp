#include "logic/account/jobs/io_req.h"

#include <exception>
#include <new>

#include "core/text.h"
#include "engine/net/cancel_flag.h"

namespace Logic {

IOReq::~IOReq() = default;

bool IOReq::IsSame(const IOReq& /*other*/) const {
    return false;
}

std::wstring IOReq::GetName() const {
    return L"IOReq";
}

void IOReq::OnEscapedFailure(const std::wstring& /*text*/) noexcept {}

bool RequestsCancelled() noexcept {
    const std::shared_ptr<Engine::Net::CancelFlag> flag = Engine::Net::CancelFlag::Current();
    return flag && flag->IsCancelled();
}

std::wstring CurrentFailureText() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return L"Out of memory.";
    } catch (const std::exception& error) {
        try {
            return core::utf8_to_wide(error.what());
        } catch (...) {
            return L"Unreadable failure text.";
        }
    } catch (...) {
        return L"Unknown failure.";
    }
}

bool IOReq::Attempt() noexcept {
    bool outcome = false;
    try {
        // An attempt starts (and is logged) only while the thread's requests may still run; a
        // Cancel waits for the line, so none is logged after the exit's cancel.
        const std::shared_ptr<Engine::Net::CancelFlag> flag = Engine::Net::CancelFlag::Current();
        if (!flag) {
            LogExecuting();
        } else if (!flag->UnlessCancelled([this] { LogExecuting(); })) {
            return false;
        }
        OnBeforeExecute();
        outcome = DoExecute();
    } catch (...) {
        const std::wstring text = CurrentFailureText();
        try {
            LogError(text);
        } catch (...) {
            // The failure stays a false outcome even when it cannot be logged.
        }
        OnEscapedFailure(text);
        outcome = false;
    }
    try {
        return OnCompleted(outcome);
    } catch (...) {
        try {
            LogError(CurrentFailureText());
        } catch (...) {
        }
        return false;
    }
}

bool IOReq::Execute() noexcept {
    try {
        OnRunStarting();
    } catch (...) {
        return false;
    }
    return Attempt();
}

}  // namespace Logic
