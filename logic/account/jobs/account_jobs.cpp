/*
 * Runs the account's service calls, the sign-out announcement and the clean-up of cached files as
 * jobs that tell their outcome by firing events at the provider. In a network job, DoWork sends
 * the request and fires the success event; a failure leaves it as an exception, and RaiseFailed
 * fires the failure event instead. Jobs of a signed-in account take its name from the user
 * context. The run-once jobs pass through SingleRunReq::DoExecute, which locks the provider and
 * calls Run, where failures are caught on the spot.
 */
#include "logic/account/jobs/account_jobs.h"

#include <algorithm>
#include <filesystem>

#include "core/format.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "interop/ops/account_ops.h"
#include "logic/account/context/record_cache_provider.h"
#include "logic/account/context/user_context.h"

namespace Logic {

namespace {

// A blank (of any width) or a control character.
bool IsBlankOrControl(wchar_t c) {
    // Covers the controls up to 0x20 and from 0x7f, the no-break space 0xa0 and the wide blanks of
    // Unicode up to the ideographic space 0x3000. Zero-width characters from 0x200b on are not
    // among them.
    return c <= 0x20 || (c >= 0x7f && c <= 0xa0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) ||
           c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

// The text for every registration failure that has no text of its own in RaiseFailed.
constexpr wchar_t ServiceTrouble[] = L"Problems are afoot at Lumivale. We'll be back shortly.";

// The text travels as UTF-8 inside the exception. In the registration it may be an error code,
// which RaiseFailed reads back.
[[noreturn]] void Fail(const std::wstring& text) {
    throw core::invalid_operation_exception(core::wide_to_utf8(text));
}

}  // namespace

AccountRegisterIOReq::AccountRegisterIOReq(const std::wstring& login, const std::wstring& password,
                                           const std::shared_ptr<IRecordCacheProvider>& provider)
    : IONetReq(provider, JobKind::AccountRegister), Login(login), Password(password) {}

// The reply is examined here so that the service's error code can be thrown as text. For an
// address already in use, that code passes through Fail to RaiseFailed, which picks
// AccountTakenText.
bool AccountRegisterIOReq::DoWork(IRecordCacheProvider& provider) {
    auto account = std::make_shared<Interop::Account>(Login, Password);
    const auto reply = Interop::RegisterAccountRequest(account).DoInvoke();
    if (!reply) {
        Fail(L"Unable to register a new account.");
    }
    if (reply->GetStatus().ToString() != Interop::Status::Success().ToString()) {
        const auto error = reply->GetError();
        // A refusal that brings no error object fails with the general text.
        Fail(error ? error->GetCode().ToString() : L"Unable to register a new account.");
    }
    provider.Fire(Event::AccountRegisterSucceeded(Login, Password));
    return true;
}

void AccountRegisterIOReq::RaiseFailed(IRecordCacheProvider& provider, const std::wstring& text) {
    const std::wstring code = Interop::MessageErrorCode::Parse(text).ToString();
    std::wstring message = ServiceTrouble;
    if (code == Interop::MessageErrorCode::AccountAlreadyExists().ToString()) {
        message = AccountTakenText;
    } else if (code == Interop::MessageErrorCode::InvalidDataFormat().ToString()) {
        message = InvalidAddressText;
    }
    provider.Fire(Event::AccountRegisterFailed(Login, message));
}

AccountIsExistsIOReq::AccountIsExistsIOReq(const std::wstring& account,
                                           const std::shared_ptr<IRecordCacheProvider>& provider)
    : IONetReq(provider, JobKind::AccountIsExists), Account(account) {}

bool AccountIsExistsIOReq::DoWork(IRecordCacheProvider& provider) {
    // A plain "no" also fires the success event; the failure event means that the question got no
    // answer.
    const bool exists = Interop::IsAccountExistsRequest(Account).Invoke();
    provider.Fire(Event::AccountIsExistsSucceeded(Account, exists));
    return true;
}

void AccountIsExistsIOReq::RaiseFailed(IRecordCacheProvider& provider, const std::wstring&) {
    provider.Fire(Event::AccountIsExistsFailed(Account));
}

void AccountIsExistsIOReq::LogExecuting() {
    core::log::write(4, core::format(L"Executing AccountIsExistsIOReq (Account: %s)...", Account));
}

void AccountIsExistsIOReq::LogError(const std::wstring& text) {
    core::log::write(
        GetSettings().ErrorSeverity,
        core::format(L"AccountIsExistsIOReq (Account: %s), Execute: '%s'", Account, text));
}

bool IsAddressForm(const std::wstring& text) {
    const std::size_t at = text.find(L'@');
    // The test for npos must come before the sum: npos + 1 wraps to 0, and a text without "@"
    // would then pass. "a@b" passes with at = 1; "@b" fails with at = 0, and "a@" fails because 2
    // is not less than its size 2.
    return at != 0 && at != std::wstring::npos && at + 1 < text.size() &&
           text.find(L'@', at + 1) == std::wstring::npos &&
           std::none_of(text.begin(), text.end(), IsBlankOrControl);
}

AccountPasswordResetIOReq::AccountPasswordResetIOReq(
    const std::wstring& account, const std::shared_ptr<IRecordCacheProvider>& provider)
    : IONetReq(provider, JobKind::AccountPasswordReset), Account(account) {}

bool AccountPasswordResetIOReq::DoWork(IRecordCacheProvider& provider) {
    if (!IsAddressForm(Account)) {
        return GiveUpWith(provider, InvalidAddressText);
    }
    const bool reset = Interop::ResetPasswordRequest(Account).Invoke();
    // The event carries the service's answer, so a reset it declined also arrives here, with
    // false.
    provider.Fire(Event::AccountPasswordResetSucceeded(Account, reset));
    return true;
}

void AccountPasswordResetIOReq::RaiseFailed(IRecordCacheProvider& provider, const std::wstring&) {
    provider.Fire(Event::AccountPasswordResetFailed(Account));
}

AccountCmdReq::AccountCmdReq(const std::shared_ptr<IRecordCacheProvider>& provider, JobKind kind)
    : IONetCmdReq(provider, kind) {
    // The name is taken early so that a failure raised before DoWork reads it can still name the
    // account. Without a context it stays empty.
    if (provider && !provider->IsContextEmpty()) {
        if (const auto context = provider->GetUserContext()) {
            Account = context->GetUid();
        }
    }
}

AccountPasswordRenewIOReq::AccountPasswordRenewIOReq(
    const std::wstring& password, const std::shared_ptr<IRecordCacheProvider>& provider)
    : AccountCmdReq(provider, JobKind::AccountPasswordRenew), NewPassword(password) {}

bool AccountPasswordRenewIOReq::DoWork(IRecordCacheProvider& provider) {
    // Read again when the job runs, as the context may have changed since the job was made.
    Account = Context()->GetUid();
    const bool renewed = Interop::RenewPasswordRequest(Token, NewPassword).Invoke();
    provider.Fire(Event::AccountPasswordRenewSucceeded(Account, NewPassword, renewed));
    return true;
}

void AccountPasswordRenewIOReq::RaiseFailed(IRecordCacheProvider& provider, const std::wstring&) {
    provider.Fire(Event::AccountPasswordRenewFailed(Account));
}

AccountGetProfileIOReq::AccountGetProfileIOReq(
    const std::shared_ptr<IRecordCacheProvider>& provider)
    : AccountCmdReq(provider, JobKind::AccountGetProfile) {}

bool AccountGetProfileIOReq::DoWork(IRecordCacheProvider& provider) {
    Account = Context()->GetUid();
    const auto reply = Interop::GetAccountProfileRequest(Token).Invoke();
    // A reply for another account is refused, so its profile is never announced under this name.
    if (!reply || reply->uid != Account) {
        Fail(L"Retrieved AccountProfile is not correct.");
    }
    auto profile = std::make_shared<UserProfile>(reply->uid, reply->type, reply->maxMedia);
    // The service's own count; the account context counts its cached photos again.
    profile->Uploaded = reply->totalMedia;
    // Kept on the job for whoever holds it; it remains -1 if the request fails or the reply is
    // refused.
    ServiceCount = reply->totalMedia;
    provider.Fire(Event::AccountGetProfileSucceeded(Account, profile));
    return true;
}

void AccountGetProfileIOReq::RaiseFailed(IRecordCacheProvider& provider, const std::wstring&) {
    provider.Fire(Event::AccountGetProfileFailed(Account));
}

// The provider is held weakly, so a waiting job doesn't keep it alive. The settings are held by
// reference and must outlive the job.
SingleRunReq::SingleRunReq(const std::shared_ptr<IRecordCacheProvider>& provider, JobKind kind)
    : Provider(provider), Settings(GetJobSettings(kind)) {}

bool SingleRunReq::DoExecute() {
    // The local pointer keeps the provider alive while Run works. If it is gone or closed, the job
    // ends with false and no event.
    const auto provider = Provider.lock();
    if (!provider || provider->IsClosed()) {
        return false;
    }
    return Run(*provider);
}

void SingleRunReq::LogExecuting() {
    core::log::write(4, core::format(L"Executing %s...", Settings.Name));
}

void SingleRunReq::LogError(const std::wstring& text) {
    core::log::write(Settings.ErrorSeverity,
                     core::format(L"%s, Execute: '%s'", Settings.Name, text));
}

AccountLogoutIOReq::AccountLogoutIOReq(const std::shared_ptr<IRecordCacheProvider>& provider)
    : SingleRunReq(provider, JobKind::AccountLogout) {}

// Firing the event is the whole work. A core exception that comes out of it is logged and becomes
// the failure event, and the job still counts as done.
bool AccountLogoutIOReq::Run(IRecordCacheProvider& provider) {
    try {
        provider.Fire(Event::AccountLogOutSucceeded());
    } catch (const core::core_exception& e) {
        LogError(core::utf8_to_wide(e.what()));
        provider.Fire(Event::AccountLogOutFailed());
    }
    return true;
}

RecordRemoveExpiredIOReq::RecordRemoveExpiredIOReq(
    const std::shared_ptr<IRecordCacheProvider>& provider)
    : SingleRunReq(provider, JobKind::RecordRemoveExpired) {}

bool RecordRemoveExpiredIOReq::Run(IRecordCacheProvider& provider) {
    try {
        // With no context or no record cache there is nothing to remove, and the success event is
        // fired all the same.
        if (!provider.IsContextEmpty()) {
            const auto context = provider.GetUserContext();
            if (const auto records = context ? context->GetRecords() : nullptr) {
                // The time comes from the file system's own clock, so it can be compared directly
                // with the write times of files.
                records->RemoveOrphaned(context->GetCacheDatabase().get(),
                                        std::filesystem::file_time_type::clock::now());
            }
        }
        provider.Fire(Event::RecordRemoveExpiredSucceeded());
        return true;
    } catch (const std::exception& e) {
        LogError(core::utf8_to_wide(e.what()));
        provider.Fire(Event::RecordRemoveExpiredFailed());
        return false;
    }
}

}  // namespace Logic
