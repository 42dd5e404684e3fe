#include "logic/account/jobs/account_login.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "core/exceptions.h"
#include "core/format.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "engine/net/deadline_scope.h"
#include "interop/cached_reply.h"
#include "interop/endpoints.h"
#include "interop/reply_handler.h"
#include "interop/server.h"
#include "logic/account/context/listing_fetch.h"
#include "logic/account/context/record_cache_provider.h"
#include "logic/account/context/record_stream_auto_filter.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/account_jobs.h"
#include "logic/account/jobs/friend_jobs.h"
#include "logic/account/jobs/gallery_jobs.h"
#include "logic/account/jobs/io_req_manager.h"
#include "logic/account/jobs/navigate_jobs.h"
#include "logic/account/jobs/record_jobs.h"
#include "logic/account/jobs/refusal_text.h"
#include "logic/store/private_file.h"
#include "logic/store/record_cache.h"

namespace Logic {

namespace {

// The end of the sign-in once the program is closing: nothing more is raised.
struct Closed {};

void Checkpoint(const IRecordCacheProvider& provider) {
    if (provider.IsClosed()) {
        throw Closed{};
    }
}

[[noreturn]] void NetworkStepFailed(const char* text) {
    throw core::http_exception(text, 0);
}

// The photo lists the steps bring are written by the context's writer beside the requests that
// follow them, in short transactions: the store is never held while a request waits.
class SavesInOneGo {
public:
    explicit SavesInOneGo(UserContext& context) : Context(context) { Context.DeferSaves(); }
    ~SavesInOneGo() { Context.FlushDeferredSaves(); }
    SavesInOneGo(const SavesInOneGo&) = delete;
    SavesInOneGo& operator=(const SavesInOneGo&) = delete;

private:
    UserContext& Context;
};

// The pages the sign-in's batch brought into the cache database's memory go back to the heap when
// the sign-in is over, after its outcome is told, so that the release does not hold it up.
class ReleasesCacheMemory {
public:
    explicit ReleasesCacheMemory(std::shared_ptr<CacheDB> database)
        : Database(std::move(database)) {}
    ~ReleasesCacheMemory() {
        if (Database) {
            Database->ReleaseMemory();
        }
    }
    ReleasesCacheMemory(const ReleasesCacheMemory&) = delete;
    ReleasesCacheMemory& operator=(const ReleasesCacheMemory&) = delete;

private:
    std::shared_ptr<CacheDB> Database;
};

// The credential the account's settings file keeps; empty when it keeps none or cannot be read.
std::wstring KeptCredential(const std::wstring& uid) {
    try {
        const auto kept = ConfigSection::Load(uid);
        return kept && kept->User ? kept->User->GetHash() : std::wstring();
    } catch (const std::exception&) {
        return {};
    }
}

void CreateStorageFolder(const std::wstring& folder) {
    try {
        // The account's photos and records are the user's alone: the folder is closed to
        // others, also one an earlier run made open.
        MakePrivateFolder(core::to_path(folder));
    } catch (const std::filesystem::filesystem_error&) {
        core::log::write(2, L"AccountLoginIOReq::DoExecute, Path Operation Failed.");
    } catch (...) {
        core::log::write(2, L"AccountLoginIOReq::DoExecute, Directory Creation Failed.");
    }
}

}  // namespace

AccountLoginIOReq::AccountLoginIOReq(std::shared_ptr<UserContext> context,
                                     const std::shared_ptr<IRecordCacheProvider>& provider)
    : IONetReq(provider, JobKind::AccountLogin), LoginContext(std::move(context)) {}

bool AccountLoginIOReq::Admit(IRecordCacheProvider&) {
    const auto settings = LoginContext ? LoginContext->GetSettings() : nullptr;
    Uid = LoginContext ? LoginContext->GetUid() : std::wstring();
    if (!settings || !settings->User || Uid.empty()) {
        GiveUp = true;
        return false;
    }
    if (!Noted) {
        Noted = true;
        FirstSignIn = !ConfigSection::Exists(Uid);
        Kept = FirstSignIn ? std::wstring() : KeptCredential(Uid);
        Verified = LoginContext->GetPassword().empty() ||
                   (!Kept.empty() && Kept == settings->User->GetHash());
        std::error_code error;
        FolderIsNew =
            !std::filesystem::exists(core::to_path(LoginContext->GetStorageFolder()), error);
        // The copies of lists and the photo files that a program killed while writing them left
        // behind go at each start, online or not.
        Interop::RemoveAbandonedParts(MetadataFolder(LoginContext->GetStorageFolder()));
        RecordLocalCache::RemoveAbandonedParts(LoginContext->GetStorageFolder());
    }
    return true;
}

bool AccountLoginIOReq::DoWork(IRecordCacheProvider& provider) {
    CredentialRefused = false;
    ListRefusal.clear();
    Unreadable.clear();
    // What the last sign-in's refusal said is not about this one.
    provider.SetSignInRefusal(ListRefusal);
    // All the photo lists of the sign-in, with their descriptions, count against one budget.
    Budget = std::make_shared<Interop::ValuesBudget>(SignInBudget);
    const Interop::ValuesBudgetScope values(Budget);
    try {
        provider.Fire(Event::AccountLogInStarted(Uid));
        // An address the transport refuses is the failure to tell, not the account's.
        AddressRefusal = Interop::ServiceEndpoint()->RefusedBaseAddress();
        if (!AddressRefusal.empty()) {
            throw core::not_supported_exception(core::wide_to_utf8(AddressRefusal));
        }
        if (!PreviousNoted) {
            PreviousNoted = true;
            const auto current = provider.IsContextEmpty() ? nullptr : provider.GetUserContext();
            if (current && current->GetUid() != Uid) {
                Previous = current;
            }
        }
        provider.SetUserContext(LoginContext);
        // The provider may keep an equal context it already had: go on with the current one.
        const auto context = provider.GetUserContext();
        if (!context || context->GetUid() != Uid) {
            throw core::invalid_operation_exception("The account context was not adopted.");
        }
        const ReleasesCacheMemory release(context->GetCacheDatabase());
        if (context == LoginContext) {
            Adopted = context;
        }
        const auto self = Provider.lock();

        AccountGetProfileIOReq profile(self);
        if (!profile.Execute()) {
            // Only a service that could not be reached makes this a network failure; an answer
            // that refuses the account is the account's failure, and a service whose identity
            // could not be verified is neither.
            if (profile.FailedUnverified()) {
                throw core::identity_exception(
                    "Cannot retreive the account profile: the service's identity could not be "
                    "verified.");
            }
            if (profile.FailedUnreachable()) {
                NetworkStepFailed("Cannot retreive the account profile.");
            }
            CredentialRefused = profile.FailedForbidden();
            throw core::core_exception("Cannot retreive the account profile.");
        }
        Checkpoint(provider);
        CreateStorageFolder(context->GetStorageFolder());
        {
            // What the steps store is written also when a step fails.
            const SavesInOneGo batch(*context);
            if (!FriendRefreshIOReq(self).Execute()) {
                NetworkStepFailed("Cannot to refresh the contact list.");
            }
            Checkpoint(provider);
            provider.SetPlaylistFilter(
                std::make_shared<RecordStreamAutoFilter>(std::wstring(), Provider));
            context->RestoreUploadJobs();
            if (!GalleryRefreshAllIOReq(self).Execute()) {
                NetworkStepFailed("Cannot to refresh the gallery list.");
            }
            RefreshPhotoLists(provider, *context, profile.ServiceCount);
            GalleryRefreshMyIOReq galleries(self);
            if (!galleries.Execute()) {
                NetworkStepFailed("Cannot to refresh the subscribed gallery collection.");
            }
            Unreadable.insert(Unreadable.end(), galleries.Unreadable.begin(),
                              galleries.Unreadable.end());
        }
        // The lists the sign-in took hold for the session: a list read later is read on the room
        // they leave.
        context->GetHeldLists().Settle(Budget->Taken());
        if (!RecordRemoveExpiredIOReq(self).Execute()) {
            throw core::invalid_operation_exception("Cannot to remove the expired records.");
        }
        Checkpoint(provider);
        // The settings file is written only once the service accepted the account: a failed
        // sign-in leaves it as it was. It keeps the hash of the password that signed in only
        // when the account is the remembered one; the Sign-In box's choice writes it again.
        try {
            context->SaveSettings();
        } catch (const core::core_exception& e) {
            core::log::write(1, L"Cannot save the config file: " + core::utf8_to_wide(e.what()));
        }
        Previous.reset();
        provider.Fire(Event::AccountLogInSucceeded(Uid));
        if (!Unreadable.empty()) {
            // The lists left out are told once, together, after the sign-in.
            provider.OpenNotifyMessageWindow(UnreadableMessage(Unreadable));
        }
        return true;
    } catch (const Closed&) {
        return false;
    }
}

void AccountLoginIOReq::RefreshPhotoLists(IRecordCacheProvider& provider, UserContext& context,
                                          std::int64_t ownCount) {
    // The account's own list is read first, and the friends' lists are read ahead only once it is
    // in, so they never take from it what a sign-in may hold.
    std::vector<std::wstring> friends;
    if (const auto cache = context.GetFriends()) {
        friends = cache->NamesOf(Friend::AuthorizedStatus, Uid);
    }
    std::vector<std::wstring> refreshed{Uid};
    refreshed.insert(refreshed.end(), friends.begin(), friends.end());
    // What the store holds before any list is asked for: each whole list then leaves it exactly
    // the listed photos of its owner.
    const auto stored = context.ReadStoredPhotos(nullptr);
    // What they find gone leaves the store together once they are read, also when a list ends
    // the sign-in: each list meanwhile holds the store not at all.
    StoreRemovals gone;
    try {
        ReadPhotoLists(provider, context, ownCount, refreshed, stored, gone);
    } catch (...) {
        context.RemoveFromStore(gone);
        throw;
    }
    context.RemoveFromStore(gone);
}

void AccountLoginIOReq::ReadPhotoLists(IRecordCacheProvider& provider, UserContext& context,
                                       std::int64_t ownCount,
                                       const std::vector<std::wstring>& refreshed,
                                       const std::shared_ptr<const StoredPhotoRows>& stored,
                                       StoreRemovals& gone) {
    const std::wstring folder = MetadataFolder(context.GetStorageFolder());
    const std::vector<std::wstring> friends(refreshed.begin() + 1, refreshed.end());
    std::unique_ptr<ListingPrefetch> prefetch;
    const auto self = Provider.lock();
    HeldLists& held = context.GetHeldLists();
    held.Reset(SignInBudget);
    for (const std::wstring& uid : refreshed) {
        Checkpoint(provider);
        const std::size_t before = Budget->Taken();
        if (uid != Uid && !prefetch && ReadAhead > 1 && friends.size() > 1 && !folder.empty()) {
            prefetch = std::make_unique<ListingPrefetch>(
                friends,
                [token = context.GetAuthorizationToken(), folder](const std::wstring& owner) {
                    // A friend's list read ahead is waited for no longer than it would be read.
                    const Engine::Net::DeadlineScope bound(std::chrono::steady_clock::now() +
                                                           FriendListBound());
                    return FetchUserListing(owner, token, folder);
                },
                ReadAhead);
        }
        RecordRefreshIOReq refresh(uid, self);
        refresh.SetStoredBefore(stored);
        refresh.SetStoreRemovals(&gone);
        if (uid == Uid) {
            refresh.SetServiceCount(ownCount);
        }
        if (prefetch) {
            refresh.SetPrefetched(prefetch->Get(uid));
        }
        if (refresh.Execute()) {
            held.Keep(uid, prefetch ? prefetch->Charged(uid) : Budget->Taken() - before);
        } else {
            const std::wstring& refusal = refresh.ReplyRefusal();
            const std::wstring& reason = refresh.UnreadableReason();
            if (refresh.FailedUnverified()) {
                throw core::identity_exception(
                    "Cannot refresh the record list: the service's identity could not be "
                    "verified.");
            }
            // A service that does not answer the account, a refused credential or a failure here
            // ends the sign-in; so does the account's own list, unless refused for a bound. A
            // friend's list that did not come while the service answers the account has its
            // reason (RecordRefreshIOReq), and is left out.
            if (reason.empty() || (uid == Uid && refusal.empty())) {
                NetworkStepFailed("Cannot to refresh the record list.");
            }
            const bool together = refresh.RefusedTogether();
            core::log::write(2, core::format(together ? L"AccountLoginIOReq: the photo list of "
                                                        L"'%s' is left out, too many photos "
                                                        L"together to show: %s"
                                                      : L"AccountLoginIOReq: the photo list of "
                                                        L"'%s' could not be read: %s",
                                             uid, refusal.empty() ? reason : refusal));
            if (uid != Uid) {
                // A friend's list is left out (its entry says why); the others are read. The
                // photos of that friend kept here stay while the sign-in's budget has room for
                // them, and count against it as their list would; not when it was left out for
                // the room they would take.
                Unreadable.push_back({uid, reason});
                if (together) {
                    held.NoRoom(uid, SignInBudget - std::min(SignInBudget, Budget->Taken()));
                } else if (const std::size_t kept = context.RestoreStoredPhotosOf(
                               uid, [&](std::size_t bytes) { return Budget->Take(bytes); });
                           kept != 0) {
                    held.Keep(uid, kept);
                }
                continue;
            }
            // The account's own list would be refused again: the sign-in ends here, saying why.
            ListRefusal = refresh.RefusedTogether()
                              ? std::wstring(LogInListsTogetherTooLargeText)
                              : core::format(LogInListTooLargeText, uid, reason);
            throw core::invalid_operation_exception("The account's photo list was refused.");
        }
    }
}

void AccountLoginIOReq::DropContext(IRecordCacheProvider& provider) {
    const auto adopted = Adopted.lock();
    if (adopted && provider.GetUserContext() == adopted) {
        provider.ResetUserContext();
    }
    Adopted.reset();
}

void AccountLoginIOReq::RaiseFailed(IRecordCacheProvider& provider, const std::wstring&) {
    std::wstring message = LogInFailedText;
    if (!AddressRefusal.empty()) {
        message = L"Unable to sign in. " + AddressRefusal;
    } else if (!ListRefusal.empty()) {
        message = ListRefusal;
    } else if (Failure == FailureKind::Refused && RefusedStoredCredential()) {
        message = CredentialRefusedText;
    } else if (Failure == FailureKind::ServiceSilent) {
        message = Verified || FirstSignIn ? LogInUnreachableText
                  : Kept.empty()          ? LogInUncheckedOfflineText
                                          : LogInMismatchOfflineText;
    } else if (Failure == FailureKind::Unverified) {
        message = LogInUnverifiedText;
    } else if (Failure == FailureKind::ServiceTrouble) {
        message = ServiceTroubleText;
    }
    ForgetFirstSignIn();
    // Read by every place that shows the sign-in's state (connection_text.h).
    provider.SetSignInRefusal(ListRefusal);
    ShowWhatWasShown(provider);
    provider.Fire(Event::AccountLogInFailed(Uid, message));
}

void AccountLoginIOReq::ShowWhatWasShown(IRecordCacheProvider& provider) {
    const auto previous = std::move(Previous);
    Previous.reset();
    if (!previous || !provider.IsContextEmpty() || provider.IsClosed()) {
        return;
    }
    provider.SetUserContext(previous);
    if (provider.GetUserContext() != previous) {
        return;
    }
    provider.SetPlaylistFilter(std::make_shared<RecordStreamAutoFilter>(std::wstring(), Provider));
    if (const auto self = Provider.lock()) {
        IOReqManager::instance()->Add(std::make_shared<NavigateStartIOReq>(self));
    }
}

bool AccountLoginIOReq::RefusedStoredCredential() const {
    // A typed password that is refused is a wrong password; a kept one no longer works.
    return CredentialRefused && LoginContext && !LoginContext->IsGuest() && !FirstSignIn &&
           LoginContext->GetPassword().empty();
}

void AccountLoginIOReq::ForgetFirstSignIn() {
    if (!FirstSignIn) {
        return;
    }
    if (FolderIsNew && LoginContext) {
        std::error_code ignored;
        std::filesystem::remove_all(core::to_path(LoginContext->GetStorageFolder()), ignored);
    }
}

bool AccountLoginIOReq::OnNetworkFailure(IRecordCacheProvider& provider, const std::wstring& text) {
    LogError(text);
    if (FailedUnverified()) {
        // Another attempt meets the same certificate; the account is not kept as if offline.
        GiveUp = true;
        Failure = FailureKind::Unverified;
        DropContext(provider);
        // Every sign of the connection (the screensaver's message among them) gives the reason.
        ReportReasonFirst(provider);
        RaiseFailed(provider, text);
        return false;
    }
    // A context with photos of earlier sessions stays current (and observes the connection)
    // while the service is asked whether it answers; any other is dropped first.
    const bool keepable = Verified && HasStoredPhotos(provider);
    if (!keepable) {
        DropContext(provider);
    }
    // The liveness check reports the connection state; the failure is told once, at the end.
    const bool answering = IsAliveIOReq(Provider.lock()).Execute();
    Failure = answering ? FailureKind::ServiceTrouble : FailureKind::ServiceSilent;
    if (keepable && !answering) {
        if (IsLastAttempt()) {
            GoOffline(provider);
        }
        return false;  // a re-run adopts the same context again
    }
    DropContext(provider);
    if (IsLastAttempt()) {
        RaiseFailed(provider, text);
    }
    return false;
}

bool AccountLoginIOReq::HasStoredPhotos(IRecordCacheProvider& provider) {
    const auto adopted = Adopted.lock();
    return !FirstSignIn && adopted && provider.GetUserContext() == adopted &&
           adopted->RestoreStoredPhotos();
}

void AccountLoginIOReq::GoOffline(IRecordCacheProvider& provider) {
    const auto adopted = Adopted.lock();
    if (!adopted) {
        return;
    }
    core::log::write(2, core::format(L"AccountLoginIOReq: Lumivale cannot be reached; the photos "
                                     L"of '%s' kept from earlier sessions are shown until it "
                                     L"answers.",
                                     Uid));
    if (adopted->WaitForService()) {
        provider.SetPlaylistFilter(
            std::make_shared<RecordStreamAutoFilter>(std::wstring(), Provider));
        if (const auto self = Provider.lock()) {
            IOReqManager::instance()->Add(std::make_shared<NavigateStartIOReq>(self));
        }
    }
}

bool AccountLoginIOReq::OnOtherFailure(IRecordCacheProvider& provider, const std::wstring& text) {
    LogError(text);
    GiveUp = true;
    Failure = FailureKind::Refused;
    DropContext(provider);
    RaiseFailed(provider, text);
    return false;
}

void AccountLoginIOReq::LogError(const std::wstring& text) {
    core::log::write(GetSettings().ErrorSeverity,
                     core::format(L"AccountLoginIOReq, Execute Error: '%s'", text));
}

}  // namespace Logic
