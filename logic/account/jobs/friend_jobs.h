#pragma once
// The friend jobs keep the signed-in account's friends in step with the service: the whole
// contact list (FriendRefreshIOReq), sharing with one address, inviting it when the service knows
// no account for it (FriendAddIOReq), and stopping to share with one friend (FriendRemoveIOReq).
// Network command jobs on the retry protocol; they update the bound account context's friend
// cache and cache database and report every outcome as an application event.
#include <memory>
#include <optional>
#include <string>

#include "interop/values/contact.h"
#include "logic/account/jobs/io_net_req.h"
#include "logic/account/jobs/refusal_text.h"
#include "logic/model/friend.h"

namespace Logic {

// The friend a service contact stands for (shown, no photos counted).
Friend FriendFromContact(const Interop::Contact& contact);

inline constexpr wchar_t ServiceTroubleShortText[] =
    L"Problems are afoot at Lumivale. We'll be back shortly.";
inline constexpr wchar_t AlreadySharingText[] = L"You are already sharing with that user.";
inline constexpr wchar_t OwnAddressText[] =
    L"This is your own email address. Please enter a friend's address.";

// The two texts name the same address, letter case aside (ASCII letters).
bool SameAddress(const std::wstring& a, const std::wstring& b);

// Reads the whole contact list into the friend cache and the cache database. Once it is read
// whole, whoever is no longer on it leaves the store: their kept photo list, their photo records
// and their row (a failed read removes nothing).
class FriendRefreshIOReq : public IONetCmdReq {
public:
    explicit FriendRefreshIOReq(const std::shared_ptr<IRecordCacheProvider>& provider);

protected:
    bool DoWork(IRecordCacheProvider& provider) override;
    void RaiseFailed(IRecordCacheProvider& provider, const std::wstring& text) override;
};

// Shares with one address, inviting it when no account has it. The account's own address is
// refused before anything is sent. An attempt after one that failed, and an add the service
// refuses as already shared, read the contact list again first: a friend an earlier attempt added
// (its answer lost) counts as added, and one shared before is listed while the user is told so.
class FriendAddIOReq : public IONetCmdReq {
public:
    FriendAddIOReq(const std::wstring& email,
                   const std::shared_ptr<IRecordCacheProvider>& provider);

    std::wstring Email;

protected:
    bool DoWork(IRecordCacheProvider& provider) override;
    // The user text chosen from the failure text (a service error code or a 403 text).
    void RaiseFailed(IRecordCacheProvider& provider, const std::wstring& text) override;
    bool OnHttpFailure(IRecordCacheProvider& provider, const core::http_exception& error) override;
    void LogError(const std::wstring& text) override;

private:
    // Reads the contact list again (into the account context, told as a refresh); the friend of
    // the address when it is listed, empty when it is not or the list could not be read.
    std::optional<Friend> ListedNow();
    // Keeps the friend in the account context and tells of the add.
    bool Added(IRecordCacheProvider& provider, const Friend& added);
};

// Stops sharing with one friend and drops it from the account context.
class FriendRemoveIOReq : public IONetCmdReq {
public:
    FriendRemoveIOReq(const std::wstring& uid,
                      const std::shared_ptr<IRecordCacheProvider>& provider);

    std::wstring FriendName;

protected:
    bool DoWork(IRecordCacheProvider& provider) override;
    void RaiseFailed(IRecordCacheProvider& provider, const std::wstring& text) override;
    void LogError(const std::wstring& text) override;
};

}  // namespace Logic
