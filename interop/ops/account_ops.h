#pragma once
// The operations on the account itself: the liveness probe, whether an account exists,
// registration (the new account's password hash is sent, never its password), the signed-in
// account's profile, renewing its password (the new password's hash is sent) and asking for a
// password reset. Only the profile and the renewal send "Authorization". No password, hash or
// token is ever logged. One call per object, on the caller's thread; failures are core
// exceptions, logged once at severity 1 by the exchange: a reply without the registration or
// profile element fails, a reply that holds only a service error fails the flag operations.
#include <cstdint>
#include <memory>
#include <string>

#include "interop/account.h"
#include "interop/values/coded_values.h"
#include "interop/values/message_error.h"

namespace Interop {

// The liveness probe: GET without "Authorization".
class IsAliveRequest {
public:
    virtual ~IsAliveRequest() = default;
    // True when the service says it is alive ("true", exactly).
    bool Invoke();
};

// Whether an account of that uid exists; sent without "Authorization".
class IsAccountExistsRequest {
public:
    explicit IsAccountExistsRequest(std::wstring uid) : uid_(std::move(uid)) {}
    virtual ~IsAccountExistsRequest() = default;
    // True when the reply for this uid says the account exists; a reply for another uid is
    // logged and gives false.
    bool Invoke();

private:
    std::wstring uid_;
};

// The outcome of a registration: the request's account, the status and the service's error.
class RegisterAccountResponse {
public:
    explicit RegisterAccountResponse(std::shared_ptr<Account> account)
        : account_(std::move(account)), status_(Status::Failure()) {}
    virtual ~RegisterAccountResponse() = default;

    const std::shared_ptr<Account>& GetAccount() const noexcept { return account_; }
    Status GetStatus() const { return status_; }
    void SetStatus(const Status& status) { status_ = status; }
    std::shared_ptr<MessageError> GetError() const { return error_; }
    void SetError(std::shared_ptr<MessageError> error) { error_ = std::move(error); }

private:
    std::shared_ptr<Account> account_;
    std::shared_ptr<MessageError> error_;
    Status status_;
};

// Registers the account (shared with the caller and the result) by uid and password hash,
// without "Authorization".
class RegisterAccountRequest {
public:
    explicit RegisterAccountRequest(std::shared_ptr<Account> account)
        : account_(std::move(account)) {}
    virtual ~RegisterAccountRequest() = default;
    // Refuses an account without uid or password hash before anything is sent; a reply naming
    // another uid fails as corrupted.
    virtual std::shared_ptr<RegisterAccountResponse> DoInvoke();

private:
    std::shared_ptr<Account> account_;
};

// The account's kind and photo quota as the service reports them.
class AccountProfile {
public:
    AccountProfile(std::wstring uid_, std::wstring type_, std::int32_t max_media,
                   std::int32_t total_media)
        : uid(std::move(uid_)),
          type(std::move(type_)),
          maxMedia(max_media),
          totalMedia(total_media) {}
    virtual ~AccountProfile() = default;

    std::wstring uid;
    std::wstring type;
    std::int32_t maxMedia;
    std::int32_t totalMedia;
};

// The signed-in account's profile, with its token.
class GetAccountProfileRequest {
public:
    explicit GetAccountProfileRequest(std::wstring token) : token_(std::move(token)) {}
    virtual ~GetAccountProfileRequest() = default;
    // The profile of the last `accountprofile` element; a reply without one fails.
    std::shared_ptr<AccountProfile> Invoke();

private:
    std::wstring token_;
};

// Changes the signed-in account's password: the new password's hash goes out with the current
// credentials; neither the new password nor its hash is kept or logged.
class RenewPasswordRequest {
public:
    RenewPasswordRequest(std::wstring token, std::wstring new_password)
        : token_(std::move(token)), new_password_(std::move(new_password)) {}
    virtual ~RenewPasswordRequest() = default;
    // False without a request for an empty new password; otherwise the service's "success".
    bool Invoke();

private:
    std::wstring token_;
    std::wstring new_password_;
};

// Asks the service to reset the password of a uid; sent without "Authorization".
class ResetPasswordRequest {
public:
    explicit ResetPasswordRequest(std::wstring uid) : uid_(std::move(uid)) {}
    virtual ~ResetPasswordRequest() = default;
    bool Invoke();

private:
    std::wstring uid_;
};

// A count of the profile: an optional sign and decimal digits, nothing else, within 32 bits;
// anything else throws core::xml_exception naming the attribute.
std::int32_t ParseStrictInt32(const std::wstring& name, const std::wstring& text);

}  // namespace Interop
