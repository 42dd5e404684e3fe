#pragma once
// The sign-in: makes the prepared account context the provider's current one and fills the
// account's local store by running the other jobs inline, in a fixed order (profile, storage
// folder, friend list, playlist filter, pending uploads, galleries, the photo lists of the
// account and its authorised friends, subscribed galleries, expired files). The photo lists are
// read a few at a time ahead of the refreshes, which still store them and raise their events one
// after another in that order. Reports AccountLogInStarted, then AccountLogInSucceeded or, after
// the last attempt only, one AccountLogInFailed; a failure drops the context it adopted.
#include <memory>
#include <string>

#include "logic/jobs/io_net_req.h"

namespace Logic {

class UserContext;

inline constexpr wchar_t LogInFailedText[] =
    L"Unable to sign in. Check your email address and password or create a new account.";

class AccountLoginIOReq : public IONetReq {
public:
    AccountLoginIOReq(std::shared_ptr<UserContext> context,
                      const std::shared_ptr<IRecordCacheProvider>& provider);

    std::shared_ptr<UserContext> LoginContext;
    // How many photo lists are read at once ahead of their refreshes (1: none ahead).
    std::size_t ReadAhead = 8;

protected:
    bool Admit(IRecordCacheProvider& provider) override;
    bool DoWork(IRecordCacheProvider& provider) override;
    void RaiseFailed(IRecordCacheProvider& provider, const std::wstring& text) override;
    bool OnNetworkFailure(IRecordCacheProvider& provider, const std::wstring& text) override;
    bool OnOtherFailure(IRecordCacheProvider& provider, const std::wstring& text) override;
    void LogError(const std::wstring& text) override;

private:
    // Drops the context this sign-in adopted (never an equal one the provider kept).
    void DropContext(IRecordCacheProvider& provider);
    void RefreshPhotoLists(IRecordCacheProvider& provider, const UserContext& context);

    std::wstring Uid;
    std::weak_ptr<UserContext> Adopted;
};

}  // namespace Logic
