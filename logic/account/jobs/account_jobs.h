#pragma once
// The account operations other than signing in: registration, the existence check, password
// reset and renewal, the profile (network jobs on the retry protocol of their bases), and the
// sign-out announcement and the removal of files no record owns (run once). Each reports its
// outcome only as its application events; failures are caught inside and become failure events.
#include <cstdint>
#include <memory>
#include <string>

#include "logic/account/jobs/io_net_req.h"

namespace Logic {

// The registration's refusal of an address that has an account already; the registration view
// knows the refusal by it and marks the address as taken.
inline constexpr wchar_t AccountTakenText[] =
    L"This email address has already been registered with Lumivale. Please enter another "
    L"address, or, if the address belongs to you, sign-in now using your Lumivale password.";
// The registration's refusal of an address that is not one (also given without asking the
// service, for an address of the wrong form).
inline constexpr wchar_t InvalidAddressText[] = L"Please enter a valid email address.";

// True for a text of an address's form: one "@" with something before and after it, and no blank
// or control character (the service's own rule for an account's name). The registration and the
// password reset refuse any other text without sending it.
bool IsAddressForm(const std::wstring& text);

// Registers a new account with the login and password; reports by its events.
class AccountRegisterIOReq : public IONetReq {
public:
    AccountRegisterIOReq(const std::wstring& login, const std::wstring& password,
                         const std::shared_ptr<IRecordCacheProvider>& provider);

    std::wstring Login;
    std::wstring Password;

protected:
    bool DoWork(IRecordCacheProvider& provider) override;
    // The user text: the service's error code read from the failure text.
    void RaiseFailed(IRecordCacheProvider& provider, const std::wstring& text) override;
};

// Asks whether an account of that name exists; reports by its events.
class AccountIsExistsIOReq : public IONetReq {
public:
    AccountIsExistsIOReq(const std::wstring& account,
                         const std::shared_ptr<IRecordCacheProvider>& provider);

    std::wstring Account;

protected:
    bool DoWork(IRecordCacheProvider& provider) override;
    void RaiseFailed(IRecordCacheProvider& provider, const std::wstring& text) override;
    void LogExecuting() override;
    void LogError(const std::wstring& text) override;
};

// Asks the service to reset the account's password; reports by its events.
class AccountPasswordResetIOReq : public IONetReq {
public:
    AccountPasswordResetIOReq(const std::wstring& account,
                              const std::shared_ptr<IRecordCacheProvider>& provider);

    std::wstring Account;

protected:
    bool DoWork(IRecordCacheProvider& provider) override;
    void RaiseFailed(IRecordCacheProvider& provider, const std::wstring& text) override;
};

// The command jobs name the bound account in their events.
class AccountCmdReq : public IONetCmdReq {
public:
    AccountCmdReq(const std::shared_ptr<IRecordCacheProvider>& provider, JobKind kind);

protected:
    std::wstring Account;
};

// Sets a new password for the signed-in account; reports by its events.
class AccountPasswordRenewIOReq : public AccountCmdReq {
public:
    AccountPasswordRenewIOReq(const std::wstring& password,
                              const std::shared_ptr<IRecordCacheProvider>& provider);

    std::wstring NewPassword;

protected:
    bool DoWork(IRecordCacheProvider& provider) override;
    void RaiseFailed(IRecordCacheProvider& provider, const std::wstring& text) override;
};

// Reads the signed-in account's profile; reports by its events.
class AccountGetProfileIOReq : public AccountCmdReq {
public:
    explicit AccountGetProfileIOReq(const std::shared_ptr<IRecordCacheProvider>& provider);

    // How many photos of the account the service counted (-1 until a profile came).
    std::int64_t ServiceCount = -1;

protected:
    bool DoWork(IRecordCacheProvider& provider) override;
    void RaiseFailed(IRecordCacheProvider& provider, const std::wstring& text) override;
};

// The jobs that run once, without retry or connection report.
class SingleRunReq : public IOReq {
public:
    SingleRunReq(const std::shared_ptr<IRecordCacheProvider>& provider, JobKind kind);

    std::weak_ptr<IRecordCacheProvider> Provider;

protected:
    bool DoExecute() override;
    void LogExecuting() override;
    void LogError(const std::wstring& text) override;
    // The work with the provider locked and open.
    virtual bool Run(IRecordCacheProvider& provider) = 0;

private:
    const JobSettings& Settings;
};

// Announces the sign-out to the application (its event); runs once.
class AccountLogoutIOReq : public SingleRunReq {
public:
    explicit AccountLogoutIOReq(const std::shared_ptr<IRecordCacheProvider>& provider);

protected:
    bool Run(IRecordCacheProvider& provider) override;
};

// Removes the cached files no record owns; runs once.
class RecordRemoveExpiredIOReq : public SingleRunReq {
public:
    explicit RecordRemoveExpiredIOReq(const std::shared_ptr<IRecordCacheProvider>& provider);

protected:
    bool Run(IRecordCacheProvider& provider) override;
};

}  // namespace Logic
