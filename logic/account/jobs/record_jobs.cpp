#include "logic/account/jobs/record_jobs.h"

#include <atomic>
#include <filesystem>
#include <functional>

#include "core/format.h"
#include "core/heap.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "engine/net/deadline_scope.h"
#include "interop/ops/account_ops.h"
#include "interop/reply_handler.h"
#include "logic/account/context/record_cache_provider.h"
#include "logic/account/context/remote_record_stream.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/io_req_manager.h"
#include "logic/account/jobs/refusal_text.h"
#include "logic/model/path_rules.h"

namespace Logic {

namespace {

std::atomic<std::int64_t> friendListBoundMs{60000};

// The friend's entry says why its photo list could not be read (empty: it reads again); the
// views showing friends are told when that changes.
void NoteUnreadable(const UserContext& context, IRecordCacheProvider& provider,
                    const std::wstring& uid, const std::wstring& why) {
    const auto friends = context.GetFriends();
    if (!friends) {
        return;
    }
    Friend value = friends->Find(uid);
    if (value.Name != uid || value.Unreadable == why) {
        return;
    }
    value.Unreadable = why;
    if (friends->Update(value)) {
        provider.NotifyFriendUpdated(value);
    }
}

}  // namespace

std::wstring MetadataFolder(const std::wstring& storageFolder) {
    return storageFolder.empty() ? std::wstring() : JoinGenericPath(storageFolder, L"metadata");
}

void QueueSlideFetch(const std::shared_ptr<IRecordCacheProvider>& provider,
                     std::shared_ptr<RecordStream> stream) {
    IOReqManager::instance()->AddFirst(
        std::make_shared<RecordStreamGetIOReq>(provider, std::move(stream)));
}

RecordStreamGetIOReq::RecordStreamGetIOReq(const std::shared_ptr<IRecordCacheProvider>& provider,
                                           std::shared_ptr<RecordStream> stream)
    : IONetCmdReq(provider, JobKind::RecordStreamGet), Stream(std::move(stream)) {}

bool RecordStreamGetIOReq::DoWork(IRecordCacheProvider& provider) {
    if (LeftTheStore(provider)) {
        return GiveUpWith(provider, L"The photo is no longer in the account's store.");
    }
    std::wstring link;
    bool present = false;
    try {
        link = Stream ? Stream->GetLink() : std::wstring();
        present = IsFetchedFile(link);
    } catch (const std::filesystem::filesystem_error&) {
        return GiveUpWith(provider, L"File availability check failed.");
    }
    if (!present && ForgetGone(provider)) {
        return GiveUpWith(provider, L"The service no longer has the photo.");
    }
    if (!present) {
        throw core::invalid_operation_exception(
            "Unable to get the link for the RecordStream. Link is empty.");
    }
    provider.Fire(Event::RecordStreamGetSucceeded(Stream));
    return true;
}

bool RecordStreamGetIOReq::ForgetGone(IRecordCacheProvider& provider) {
    const auto* remote = dynamic_cast<const RecordStreamAmazonS3Proxy*>(Stream.get());
    const auto record = remote != nullptr && remote->IsGone() ? Stream->GetParent() : nullptr;
    if (!record || record->IsUploadPending()) {
        return false;
    }
    // The service answered that the photo is not there: it leaves the account here (its files,
    // named by no record now, go with the next sign-in's clean-up), and the views listing it
    // are told.
    const auto gone = Context()->RemoveRecords({record});
    if (!gone.empty()) {
        provider.Fire(Event::RecordsGone(record->GetOwner(), gone));
    }
    return true;
}

bool RecordStreamGetIOReq::LeftTheStore(IRecordCacheProvider& provider) {
    const auto record = Stream ? Stream->GetParent() : nullptr;
    const auto& context = Context();
    // A gallery's photos are never stored, a waiting photo is the store's until it is sent, and
    // the photos a sign-in brings are stored once it ends.
    if (!record || record->IsEmpty() || record->IsUploadPending() || !record->GetGlid().empty() ||
        record->GetGuid().empty() || !context || context->AreSavesDeferred()) {
        return false;
    }
    const auto database = context->GetCacheDatabase();
    if (!database || database->KeepsPhoto(record->GetOwner(), record->GetGuid()) != false) {
        return false;  // stored, or the store could not tell
    }
    // Another program (or this one) found the photo gone from its owner's list and removed it
    // from the store shared by the programs: it leaves here too, and the views listing it are
    // told.
    const auto gone = context->RemoveRecords({record});
    if (!gone.empty()) {
        provider.Fire(Event::RecordsGone(record->GetOwner(), gone));
    }
    return true;
}

void RecordStreamGetIOReq::RaiseFailed(IRecordCacheProvider& provider, const std::wstring&) {
    // A certificate that did not verify is said at once, before the failure is told (a
    // screensaver runs no other job that would say it); a photo that merely could not be fetched
    // leaves the connection state to the jobs that report it.
    const auto* remote = dynamic_cast<const RecordStreamAmazonS3Proxy*>(Stream.get());
    if ((FailedUnverified() || (remote != nullptr && remote->MetUnverified())) &&
        !provider.IsUnverified()) {
        provider.SetUnverified();
    }
    if (Stream) {
        provider.Fire(Event::RecordStreamGetFailed(Stream));
    }
}

void RecordStreamGetIOReq::LogError(const std::wstring& text) {
    core::log::write(GetSettings().ErrorSeverity,
                     core::format(L"RecordStreamGetIOReq (Link: %s), Execute: '%s'",
                                  Stream ? Stream->GetLocalLink() : std::wstring(), text));
}

std::chrono::milliseconds FriendListBound() {
    return std::chrono::milliseconds(friendListBoundMs.load());
}

void SetFriendListBound(std::chrono::milliseconds bound) {
    friendListBoundMs.store(bound.count());
}

MediaList ReadOnRoom(HeldLists& held, const std::wstring& owner, bool replaces,
                     const std::function<MediaList()>& read) {
    if (Interop::ValuesBudget::Current()) {
        return read();
    }
    if (!held.MayRead(owner)) {
        throw Interop::ReplyRefusedException(
            "The photo list is not asked for: the lists held leave it no more room than when it "
            "was left out.",
            true);
    }
    const auto room = std::make_shared<Interop::ValuesBudget>(held.RoomFor(owner));
    const Interop::ValuesBudgetScope scope(room);
    try {
        MediaList items = read();
        if (replaces) {
            held.Keep(owner, room->Taken());
        }
        return items;
    } catch (const Interop::ReplyRefusedException& refused) {
        if (refused.Together() && replaces) {
            held.NoRoom(owner, room->Limit());
        }
        throw;
    }
}

void ListingRefreshReq::OnRunStarting() {
    Until.reset();
    IONetCmdReq::OnRunStarting();
}

void ListingRefreshReq::NoteUnanswered(const std::exception_ptr& failure) {
    if (!Reason.empty() || RetryCount < MaxRetries || RequestsCancelled() || !failure) {
        return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const core::identity_exception&) {
        return;
    } catch (const core::http_exception& error) {
        if (error.status() != 0) {
            return;
        }
    } catch (...) {
        return;
    }
    try {
        // The account's own request, outside the friend's bound: answered, the service is there
        // and the list alone did not come.
        Interop::GetAccountProfileRequest(Token).Invoke();
        Reason = ListNotSentText;
    } catch (...) {
        core::log::write(2, L"ListingRefreshReq: the service does not answer the account either.");
    }
}

std::wstring ListingRefreshReq::UnreadableSentence(const std::wstring& owner) const {
    return LeftOutSentence(owner, Reason);
}

MediaList ListingRefreshReq::TakeListing(const std::function<MediaList()>& read) {
    Refusal.clear();
    Reason.clear();
    Together = false;
    try {
        return Prefetched.Take(read);
    } catch (const Interop::ReplyRefusedException& refused) {
        Refusal = core::utf8_to_wide(refused.what());
        Together = refused.Together();
        Reason = ListFailureReason(std::current_exception());
        throw;
    } catch (const core::reply_too_long_exception& refused) {
        Refusal = core::utf8_to_wide(refused.what());
        Reason = ListFailureReason(std::current_exception());
        throw;
    } catch (...) {
        Reason = ListFailureReason(std::current_exception());
        throw;
    }
}

RecordRefreshIOReq::RecordRefreshIOReq(const std::wstring& uid,
                                       const std::shared_ptr<IRecordCacheProvider>& provider)
    : RecordRefreshIOReq(uid, provider, JobKind::RecordRefresh) {}

RecordRefreshIOReq::RecordRefreshIOReq(const std::wstring& uid,
                                       const std::shared_ptr<IRecordCacheProvider>& provider,
                                       JobKind kind)
    : ListingRefreshReq(provider, kind), Account(uid) {}

bool RecordRefreshIOReq::DoWork(IRecordCacheProvider& provider) {
    const auto& context = Context();
    const std::wstring folder = MetadataFolder(context->GetStorageFolder());
    if (folder.empty()) {
        return false;
    }
    const auto before = StoredBefore ? StoredBefore : context->ReadStoredPhotos(&Account);
    const bool friendList = Account != context->GetUid();
    if (friendList && !Until) {
        Until = std::chrono::steady_clock::now() + FriendListBound();
    }
    // A change made on the service after this is for the next whole read to bring.
    Asked = std::chrono::steady_clock::now();
    MediaList items;
    try {
        items = TakeListing([&] {
            return ReadOnRoom(context->GetHeldLists(), Account, true, [&] {
                std::optional<Engine::Net::DeadlineScope> bound;
                if (friendList) {
                    bound.emplace(*Until);
                }
                return FetchUserListing(Account, Token, folder);
            });
        });
    } catch (...) {
        if (friendList) {
            NoteUnanswered(std::current_exception());
        }
        // A list that failed for its reply, or that the service could not send while it answers
        // the account, marks its friend; one the service did not answer at all says nothing of
        // the friend.
        if (!UnreadableReason().empty()) {
            NoteUnreadable(*context, provider, Account, UnreadableSentence(Account));
        }
        throw;
    }
    return StoreListed(provider, *context, items, before.get());
}

std::vector<std::shared_ptr<Record>> RecordRefreshIOReq::MakeRecords(MediaList& items) const {
    UserContext::RecordList records;
    records.reserve(items.size());
    for (auto& item : items) {
        // Each photo is held once: its media goes as soon as its record is made.
        if (auto record = RecordAmazonS3Proxy::CreateRecord(item, Provider, 3, 0)) {
            records.push_back(std::move(record));
        }
        item.reset();
    }
    MediaList().swap(items);
    // The media were made on the threads that read them ahead, whose heaps keep what they free:
    // it goes back to the system, so the records and the next lists take its place in memory.
    core::ReturnFreedHeapMemory();
    return records;
}

void RecordRefreshIOReq::NoteReadable(UserContext& context, IRecordCacheProvider& provider) const {
    NoteUnreadable(context, provider, Account, std::wstring());
}

bool RecordRefreshIOReq::StoreListed(IRecordCacheProvider& provider, UserContext& context,
                                     MediaList& items, const StoredPhotoRows* before) {
    NoteReadable(context, provider);
    const bool whole = WholeList(context, items.size());
    const UserContext::RecordList records = MakeRecords(items);
    // The list is the owner's whole list: a photo held here or stored that it no longer names is
    // gone, with its files.
    const auto gone = whole ? context.RemoveUnlisted(Account, records, before, Removals)
                            : UserContext::RecordList();
    UserContext::RecordList added;
    context.AddRecords(records, true, &added);
    context.GetHeldLists().NoteRead(Account);
    if (whole && Account == context.GetUid()) {
        context.NoteOwnListRead(Asked);
    }
    if (!gone.empty()) {
        provider.Fire(Event::RecordsGone(Account, gone));
    }
    // Photos added elsewhere: the views listing the owner's photos take them. A sign-in's reads
    // tell no view: every view closes as it ends, and lists afresh when opened.
    if (!added.empty() && !context.AreSavesDeferred()) {
        provider.Fire(Event::RecordsAdded(Account, added));
    }
    provider.Fire(Event::RecordRefreshSucceeded(Account));
    return true;
}

bool RecordRefreshIOReq::WholeList(UserContext& context, std::size_t listed) const {
    if (ServiceCount < 0) {
        return true;
    }
    const bool whole =
        static_cast<std::uint64_t>(listed) >= static_cast<std::uint64_t>(ServiceCount);
    if (!whole) {
        core::log::write(2, core::format(L"RecordRefreshIOReq: the list of '%s' names %u photos, "
                                         L"the service counts %u: nothing is removed.",
                                         Account, static_cast<unsigned>(listed),
                                         static_cast<unsigned>(ServiceCount)));
    }
    if (Account == context.GetUid()) {
        context.NoteOwnListShort(!whole);
    }
    return whole;
}

void RecordRefreshIOReq::RaiseFailed(IRecordCacheProvider& provider, const std::wstring&) {
    provider.Fire(Event::RecordRefreshFailed(Account));
}

void RecordRefreshIOReq::LogError(const std::wstring& text) {
    core::log::write(
        GetSettings().ErrorSeverity,
        core::format(L"RecordRefreshIOReq (Account: %s), Execute: '%s'", Account, text));
}

IsAliveIOReq::IsAliveIOReq(const std::shared_ptr<IRecordCacheProvider>& provider)
    : IONetReq(provider, JobKind::IsAlive) {}

bool IsAliveIOReq::IsSame(const IOReq& other) const {
    return other.GetName() == GetName();
}

std::wstring IsAliveIOReq::GetName() const {
    return L"IsAliveIOReq";
}

bool IsAliveIOReq::DoWork(IRecordCacheProvider&) {
    return Interop::IsAliveRequest().Invoke();
}

void IsAliveIOReq::RaiseFailed(IRecordCacheProvider&, const std::wstring&) {}

void IsAliveIOReq::LogError(const std::wstring& text) {
    core::log::write(GetSettings().ErrorSeverity,
                     core::format(L"IsAliveIOReq Execute: '%s'", text));
}

}  // namespace Logic
