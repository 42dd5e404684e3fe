#pragma once
// The sign-in: makes the prepared account context the provider's current one and fills the
// account's local store by running the other jobs inline, in a fixed order (profile, storage
// folder, friend list, playlist filter, pending uploads, galleries, the photo lists of the
// account and its authorised friends, subscribed galleries, expired files). The photo lists are
// read a few at a time ahead of the refreshes, which still store them and raise their events one
// after another in that order. Reports AccountLogInStarted, then AccountLogInSucceeded or, after
// the last attempt only, one AccountLogInFailed whose text tells a refused account from a failing,
// unreachable or unverified service, and a kept credential that no longer works from a wrong
// password; a failure drops the context it adopted and makes current again the one that was
// current before (the guest's, or another account's, with its slideshow), except that an
// account with photos kept from
// an earlier session stays current, offline, with them while the service cannot be reached, and
// signs in again when the liveness poll finds it; that only when the sign-in's password is the
// credential kept here: for any other password, which only the service can accept, the stored
// friends and photos are never opened, and the failure says why. A service whose identity cannot
// be verified is refused at once, never taken for one that is offline.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interop/reply_handler.h"

#include "logic/account/jobs/io_net_req.h"
#include "logic/account/jobs/refusal_text.h"

namespace Logic {

struct StoreRemovals;
struct StoredPhotoRows;
class UserContext;

inline constexpr wchar_t LogInFailedText[] =
    L"Unable to sign in. Check your email address and password or create a new account.";
// The failure text when the service could not be reached at all.
inline constexpr wchar_t LogInUnreachableText[] =
    L"Unable to sign in: Lumivale cannot be reached. Check your Internet connection.";
// The failure text when the service's identity could not be verified (its certificate); a
// signed-in session gives the same reason (SessionUnverifiedText, connection_text.h).
inline constexpr wchar_t LogInUnverifiedText[] =
    L"Unable to sign in: the identity of the Lumivale service could not be verified, so nothing "
    L"was sent to it. Check your computer's date and time, or try another network.";

// The failure text when the account's own photo list was refused for its size or a bound: the
// account, then the plain reason (ListRefusalReason, refusal_text.h); the reply's own text goes
// to the log. A friend's or a gallery's list refused so is left out of the sign-in, which goes
// on; its owner is told once, in a message (ListUnreadableText).
inline constexpr wchar_t LogInListTooLargeText[] =
    L"Unable to sign in: the photos of %s could not be read: %s";
// The failure text when the account's own list, with what the sign-in had already read, would
// hold more than a sign-in may (the budget's refusal goes to the log).
inline constexpr wchar_t LogInListsTogetherTooLargeText[] =
    L"Unable to sign in: the photo lists of the account and its friends are together larger than "
    L"Lumivale reads.";

// The failure texts when the service cannot be reached and nothing kept here can confirm the
// typed password: it differs from the credential kept from the last sign-in here, or none is
// kept (the account was not remembered).
inline constexpr wchar_t LogInMismatchOfflineText[] =
    L"This password does not match the one last used here, and Lumivale cannot be reached to "
    L"check it.";
inline constexpr wchar_t LogInUncheckedOfflineText[] =
    L"Lumivale cannot be reached, and this account cannot be checked while offline.";

class AccountLoginIOReq : public IONetReq {
public:
    AccountLoginIOReq(std::shared_ptr<UserContext> context,
                      const std::shared_ptr<IRecordCacheProvider>& provider);

    std::shared_ptr<UserContext> LoginContext;
    // How many photo lists are read at once ahead of their refreshes (1: none ahead).
    std::size_t ReadAhead = 8;
    // The bytes all the photo lists of the sign-in may hold together (interop/reply_handler.h).
    std::size_t SignInBudget = Interop::kSignInValuesBudget;
    // The budget the last attempt counted its replies against.
    std::shared_ptr<Interop::ValuesBudget> Budget;

protected:
    bool Admit(IRecordCacheProvider& provider) override;
    bool DoWork(IRecordCacheProvider& provider) override;
    void RaiseFailed(IRecordCacheProvider& provider, const std::wstring& text) override;
    bool OnNetworkFailure(IRecordCacheProvider& provider, const std::wstring& text) override;
    bool OnOtherFailure(IRecordCacheProvider& provider, const std::wstring& text) override;
    void LogError(const std::wstring& text) override;

private:
    // What the last failure was: the service refused the account (or failed otherwise), answered
    // but failed, could not be reached, or could not be verified.
    enum class FailureKind { Refused, ServiceTrouble, ServiceSilent, Unverified };

    // Drops the context this sign-in adopted (never an equal one the provider kept).
    void DropContext(IRecordCacheProvider& provider);
    // True when the adopted context is current and has photos of earlier sessions to show.
    bool HasStoredPhotos(IRecordCacheProvider& provider);
    // The service silent after the last attempt: the adopted context stays current with those
    // photos, playing, and signs in again when the service answers (no failure is raised; the
    // connection is reported down).
    void GoOffline(IRecordCacheProvider& provider);
    // The account's own list, then each authorised friend's; a friend's list that fails for its
    // reply, or does not come (cut off, or not within FriendListBound) while the service answers
    // the account, is left out and named once (Unreadable); any other failure ends the sign-in.
    // The account's own list removes nothing when it names fewer than `ownCount` (the profile's).
    // What the whole lists find gone leaves the store together once they are read.
    void RefreshPhotoLists(IRecordCacheProvider& provider, UserContext& context,
                           std::int64_t ownCount);
    // The lists of `refreshed` (the account first) in turn over the store's look `stored`,
    // gathering what they find gone in `gone`.
    void ReadPhotoLists(IRecordCacheProvider& provider, UserContext& context, std::int64_t ownCount,
                        const std::vector<std::wstring>& refreshed,
                        const std::shared_ptr<const StoredPhotoRows>& stored, StoreRemovals& gone);
    // A failed sign-in that left no context current: the one current before it comes back,
    // playing.
    void ShowWhatWasShown(IRecordCacheProvider& provider);

    // The service refused (403) the credential kept from an earlier sign-in of an account other
    // than the guest, signing in without a typed password: its password changed meanwhile.
    bool RefusedStoredCredential() const;

    // Removes the storage folder a failed first sign-in of the account made (its steps after the
    // profile write there); the settings file is written only by a successful sign-in.
    void ForgetFirstSignIn();

    std::wstring Uid;
    std::weak_ptr<UserContext> Adopted;
    // Noted at the first attempt: the account has no settings file yet (it never signed in
    // here), and its storage folder did not exist.
    bool Noted = false;
    bool FirstSignIn = false;
    bool FolderIsNew = false;
    bool PreviousNoted = false;
    bool CredentialRefused = false;
    // The credential kept in the account's settings file (empty when none), and whether the
    // sign-in's own credential is that one (or the sign-in uses it, typing no password).
    std::wstring Kept;
    bool Verified = true;
    FailureKind Failure = FailureKind::Refused;
    // Why the service's address is refused before anything is sent (not https, unreadable),
    // naming it; empty when it is taken.
    std::wstring AddressRefusal;
    // The account's own photo list refused for its size, told with its owner; empty when none
    // was.
    std::wstring ListRefusal;
    // What the user is told of each friend's or gallery's photo list left out for its reply (an
    // error, a bound, a reply that cannot be read).
    std::vector<UnreadableList> Unreadable;
    // The context current when the sign-in began, when it is another account's (noted at the
    // first attempt); shown again when the sign-in fails.
    std::shared_ptr<UserContext> Previous;
};

}  // namespace Logic
