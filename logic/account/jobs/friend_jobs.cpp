#include "logic/account/jobs/friend_jobs.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/format.h"
#include "core/keyed_hash.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "interop/ops/contacts.h"
#include "interop/ops/media_listing.h"
#include "logic/account/context/helper_crew.h"
#include "logic/account/context/record_cache_provider.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/record_jobs.h"
#include "logic/account/jobs/refreshed_friends.h"

namespace Logic {

namespace {

// A contact of the reply, refused when the service left the whole reply out.
std::shared_ptr<Interop::Contact> AnsweredContact(
    const std::shared_ptr<Interop::ContactResponse>& reply, const std::wstring& uid) {
    if (!reply) {
        throw core::invalid_operation_exception("The service sent no contact list.");
    }
    return reply->FindByUid(uid);
}

bool Succeeded(const Interop::Contact& contact) {
    return contact.GetStatus() == Interop::Status::Success();
}

Interop::ContactRequest::Collection OneContact(const std::wstring& uid) {
    return {std::make_shared<Interop::Contact>(uid, Interop::ContactStatus::Unknown())};
}

wchar_t AsciiLower(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// The reads a refresh does on helpers of the job thread while the service answers: the stored
// friends on one helper, which then makes the friends of the contact list the last refresh kept
// as another helper reads that list and hands its contacts over a thousand at a time (a reply of
// the kept list's very bytes takes them as they are); without a free helper only the stored
// friends are read. Used on the job thread; its end stops a
// making no longer wanted and waits for the helpers. A failure of the stored read is thrown by
// Finish, on the job thread.
class ReadsMeanwhile {
public:
    ReadsMeanwhile(UserContext& context, const std::wstring& folder,
                   const core::TextMap<std::wstring>& unreadable)
        : Context(context), Folder(folder), Unreadable(unreadable) {
        MakerStarted = Group.Start([this] {
            ReadStored();
            MakeAsHandedOver();
        });
        if (!MakerStarted) {
            // No helper to make the kept list's friends: only the stored friends are read.
            ReadStored();
            return;
        }
        KeptStarted = Group.Start([this] { ReadKept(); });
        if (!KeptStarted) {
            EndHandOver();
        }
    }
    ~ReadsMeanwhile() {
        StopMaking(true);
        Group.Wait();
    }
    ReadsMeanwhile(const ReadsMeanwhile&) = delete;
    ReadsMeanwhile& operator=(const ReadsMeanwhile&) = delete;

    // The request is offered the kept list once the reply is in.
    void Offer(Interop::GetContactsRequest& request) {
        if (!KeptStarted) {
            return;
        }
        request.UseKept([this] {
            KeptReady.wait();
            Offered = Kept.contacts.get();
            // The helpers use the kept contacts only; the bytes are the request's.
            return Interop::KeptContacts{std::move(Kept.bytes), Kept.contacts, Kept.charged};
        });
    }

    // Waits for the helpers. The friends made of the kept list when the reply is its contacts,
    // else none.
    std::unique_ptr<RefreshedFriends> Finish(
        const std::shared_ptr<Interop::ContactResponse>& reply) {
        const bool kept = reply && reply.get() == Offered;
        StopMaking(!kept);
        Group.Wait();
        if (Failure) {
            std::rethrow_exception(Failure);
        }
        return kept ? std::move(Made) : nullptr;
    }

    StoredFriends& Stored() { return StoredRows; }

private:
    using Batch = std::vector<std::shared_ptr<Interop::Contact>>;
    static constexpr std::size_t BatchSize = 1024;

    void ReadStored() {
        try {
            Context.ReadFriends([this](std::string_view uid, int status, bool shown) {
                StoredRows.emplace(uid, StoredFriend{status, shown, false});
            });
        } catch (...) {
            Failure = std::current_exception();
        }
    }

    void ReadKept() {
        Batch batch;
        Kept = Interop::ReadKeptContacts(
            Folder, [this, &batch](const std::shared_ptr<Interop::Contact>& contact) {
                batch.push_back(contact);
                if (batch.size() == BatchSize) {
                    HandOver(batch);
                }
            });
        try {
            if (!batch.empty()) {
                HandOver(batch);
            }
        } catch (...) {
            // The list is not whole where it is made: it is not used.
            Kept = Interop::KeptContacts();
        }
        EndHandOver();
        KeptRead.set_value();
    }

    void HandOver(Batch& batch) {
        {
            const std::lock_guard<std::mutex> guard(Lock);
            Handed.push_back(std::move(batch));
        }
        batch = Batch();
        batch.reserve(BatchSize);
        Moved.notify_all();
    }

    void EndHandOver() {
        {
            const std::lock_guard<std::mutex> guard(Lock);
            HandOverEnded = true;
        }
        Moved.notify_all();
    }

    void StopMaking(bool stop) {
        {
            const std::lock_guard<std::mutex> guard(Lock);
            Stop = stop;
        }
        Moved.notify_all();
    }

    // Makes the friends of the kept list's contacts as they are handed over, once the stored
    // friends are read; they are kept only when the whole list was read.
    void MakeAsHandedOver() {
        if (Failure) {
            return;
        }
        try {
            auto list = std::make_unique<RefreshedFriends>();
            list->Begin(StoredRows, Unreadable, StoredRows.size());
            for (;;) {
                std::deque<Batch> taken;
                bool ended = false;
                {
                    std::unique_lock<std::mutex> guard(Lock);
                    Moved.wait(guard, [this] { return Stop || HandOverEnded || !Handed.empty(); });
                    if (Stop) {
                        return;
                    }
                    taken.swap(Handed);
                    ended = HandOverEnded && taken.empty();
                }
                if (ended) {
                    break;
                }
                for (const Batch& batch : taken) {
                    for (const auto& contact : batch) {
                        list->Add(*contact, false);
                    }
                }
            }
            // The kept list is set before the hand-over ends.
            if (Kept.contacts) {
                list->End();
                Made = std::move(list);
            }
        } catch (...) {
            // Made again from the reply on the job thread.
        }
    }

    UserContext& Context;
    const std::wstring& Folder;
    const core::TextMap<std::wstring>& Unreadable;
    StoredFriends StoredRows;
    std::exception_ptr Failure;
    Interop::KeptContacts Kept;
    std::promise<void> KeptRead;
    std::future<void> KeptReady = KeptRead.get_future();
    std::unique_ptr<RefreshedFriends> Made;
    const Interop::ContactResponse* Offered = nullptr;
    bool MakerStarted = false;  // the stored friends are read, and the kept list made, on a helper
    bool KeptStarted = false;
    // The contacts read and not yet made, and whether the reading ended; under Lock.
    std::mutex Lock;
    std::condition_variable Moved;
    std::deque<Batch> Handed;
    bool HandOverEnded = false;
    bool Stop = false;  // the making is no longer wanted
    TaskGroup Group{HelperCrew::OfThisThread()};
};

}  // namespace

bool SameAddress(const std::wstring& a, const std::wstring& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](wchar_t x, wchar_t y) { return AsciiLower(x) == AsciiLower(y); });
}

Friend FriendFromContact(const Interop::Contact& contact) {
    return Friend(contact.GetUid(), FriendStatusOf(contact));
}

FriendRefreshIOReq::FriendRefreshIOReq(const std::shared_ptr<IRecordCacheProvider>& provider)
    : IONetCmdReq(provider, JobKind::FriendRefresh) {}

bool FriendRefreshIOReq::DoWork(IRecordCacheProvider& provider) {
    const auto& context = Context();
    const std::wstring folder = MetadataFolder(context->GetStorageFolder());
    if (folder.empty()) {
        return false;
    }
    // Why a friend's photo list could not be read stays said until the list reads again.
    core::TextMap<std::wstring> unreadable;
    for (Friend& old : context->GetFriends()->CopyUnreadable()) {
        unreadable.emplace(std::move(old.Name), std::move(old.Unreadable));
    }
    std::shared_ptr<Interop::ContactResponse> reply;
    std::unique_ptr<RefreshedFriends> made;
    ReadsMeanwhile reads(*context, folder, unreadable);
    {
        Interop::GetContactsRequest request(Token, folder);
        reads.Offer(request);
        reply = request.Invoke();
        made = reads.Finish(reply);
    }
    if (!reply) {
        throw core::invalid_operation_exception("The service sent no contact list.");
    }
    if (!made) {
        made = std::make_unique<RefreshedFriends>();
        // The reply is this refresh's own: each contact's uid moves into its friend.
        made->Make(reply->GetContacts(), true, reads.Stored(), unreadable);
    }
    const std::wstring self = context->GetUid();
    std::vector<std::wstring_view> owners{self};
    owners.reserve(made->Friends.size() + 1);
    for (const Friend& value : made->Friends) {
        owners.emplace_back(value.Name);
    }
    // Only the friends whose stored row said otherwise are handed to the store, which checks them
    // again (another program may have written since).
    context->SaveFriends(made->List, made->Changed);
    // The whole list was read: a kept photo list, and the photo records, of anyone no longer on
    // it are nobody's now.
    Interop::RemoveUserListingsBut(folder, owners);
    context->RemoveContacts(made->Former);
    provider.Fire(Event::FriendRefreshSucceeded(std::move(made->Friends)));
    return true;
}

void FriendRefreshIOReq::RaiseFailed(IRecordCacheProvider& provider, const std::wstring&) {
    provider.Fire(Event::FriendRefreshFailed());
}

FriendAddIOReq::FriendAddIOReq(const std::wstring& email,
                               const std::shared_ptr<IRecordCacheProvider>& provider)
    : IONetCmdReq(provider, JobKind::FriendAdd), Email(email) {}

std::optional<Friend> FriendAddIOReq::ListedNow() {
    const auto self = Provider.lock();
    if (!self || !FriendRefreshIOReq(self).Execute()) {
        return std::nullopt;
    }
    std::vector<Friend> friends;
    if (const auto cache = Context()->GetFriends()) {
        cache->CopyTo(friends);
    }
    const auto found = std::find_if(friends.begin(), friends.end(), [&](const Friend& value) {
        return SameAddress(value.Name, Email);
    });
    return found == friends.end() ? std::nullopt : std::optional<Friend>(*found);
}

bool FriendAddIOReq::DoWork(IRecordCacheProvider& provider) {
    if (SameAddress(Email, Context()->GetUid())) {
        return GiveUpWith(provider, OwnAddressText);
    }
    if (RetryCount > 0) {
        // An earlier attempt may have reached the service with its answer lost: a listed friend
        // was added by it.
        if (const auto listed = ListedNow()) {
            return Added(provider, *listed);
        }
    }
    Interop::AddContactsRequest request(Token, OneContact(Email));
    const auto contact = AnsweredContact(request.Invoke(), Email);
    if (!Succeeded(*contact)) {
        const auto error = contact->GetError();
        const std::wstring code = error ? error->GetCode().ToString() : std::wstring();
        if (code == Interop::MessageErrorCode::ContactAlreadyExists().ToString()) {
            // Already shared, maybe by an add whose answer was lost: the list shows it.
            ListedNow();
        }
        if (code != Interop::MessageErrorCode::ContactToUnknownUid().ToString()) {
            throw core::invalid_operation_exception(core::wide_to_utf8(code));
        }
        contact->SetContactStatus(Interop::ContactStatus::Invited());
    }
    return Added(provider, FriendFromContact(*contact));
}

bool FriendAddIOReq::Added(IRecordCacheProvider& provider, const Friend& added) {
    const auto& context = Context();
    context->GetCacheDatabase()->SaveUser(added);
    context->GetFriends()->Add(added);
    // The shared pointer the inline job needs: the provider is held for this attempt.
    const auto self = Provider.lock();
    RecordRefreshIOReq refresh(added.Name, self);
    if (!refresh.Execute()) {
        core::log::write(
            2,
            core::format(L"FriendAddIOReq, Cannot refresh the record list for: '%s'", added.Name));
    }
    provider.Fire(Event::FriendAddSucceeded(added));
    return true;
}

void FriendAddIOReq::RaiseFailed(IRecordCacheProvider& provider, const std::wstring& text) {
    std::wstring message = ServiceTroubleShortText;
    const std::wstring code = Interop::MessageErrorCode::Parse(text).ToString();
    if (text == JoinServiceText || text == CredentialRefusedText || text == OwnAddressText) {
        message = text;
    } else if (code == Interop::MessageErrorCode::ContactAlreadyExists().ToString()) {
        message = AlreadySharingText;
    } else if (code == Interop::MessageErrorCode::InvalidDataFormat().ToString()) {
        message = L"Please enter a valid email address.";
    }
    provider.Fire(Event::FriendAddFailed(Friend(Email, 0), message));
}

bool FriendAddIOReq::OnHttpFailure(IRecordCacheProvider& provider,
                                   const core::http_exception& error) {
    if (error.status() != 403) {
        return IONetCmdReq::OnHttpFailure(provider, error);
    }
    LogError(core::utf8_to_wide(error.what()));
    GiveUp = true;
    RaiseFailed(provider, RefusalText(Context().get()));
    return false;
}

void FriendAddIOReq::LogError(const std::wstring& text) {
    core::log::write(
        GetSettings().ErrorSeverity,
        core::format(L"FriendAddIOReq (Account: %s), Execute error: '%s'", Email, text));
}

FriendRemoveIOReq::FriendRemoveIOReq(const std::wstring& uid,
                                     const std::shared_ptr<IRecordCacheProvider>& provider)
    : IONetCmdReq(provider, JobKind::FriendRemove), FriendName(uid) {}

bool FriendRemoveIOReq::DoWork(IRecordCacheProvider& provider) {
    Interop::RemoveContactsRequest request(Token, OneContact(FriendName));
    const auto contact = AnsweredContact(request.Invoke(), FriendName);
    if (!Succeeded(*contact)) {
        const auto error = contact->GetError();
        throw core::invalid_operation_exception(
            core::wide_to_utf8(error ? error->GetMessage() : L"The friend was not removed."));
    }
    const Friend removed = FriendFromContact(*contact);
    Context()->RemoveFriend(removed);
    provider.Fire(Event::FriendRemoveSucceeded(removed));
    return true;
}

void FriendRemoveIOReq::RaiseFailed(IRecordCacheProvider& provider, const std::wstring&) {
    provider.Fire(Event::FriendRemoveFailed(Friend(FriendName, 0)));
}

void FriendRemoveIOReq::LogError(const std::wstring& text) {
    core::log::write(
        GetSettings().ErrorSeverity,
        core::format(L"FriendRemoveIOReq (Account: %s), Execute: '%s'", FriendName, text));
}

}  // namespace Logic
