#include "logic/account/jobs/friend_jobs.h"

#include <algorithm>
#include <exception>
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

// The friend status of a contact's state (0 for one the service did not name).
int StatusOf(const Interop::Contact& contact) {
    static const std::pair<const Interop::ContactStatus* (*)(), int> statuses[] = {
        {[] { return &Interop::ContactStatus::Authorized(); }, 1},
        {[] { return &Interop::ContactStatus::NonAuthorized(); }, 2},
        {[] { return &Interop::ContactStatus::Invited(); }, 3},
        {[] { return &Interop::ContactStatus::NotInList(); }, 4},
    };
    for (const auto& [value, number] : statuses) {
        if (contact.GetContactStatus() == *value()) {
            return number;
        }
    }
    return 0;
}

}  // namespace

bool SameAddress(const std::wstring& a, const std::wstring& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](wchar_t x, wchar_t y) { return AsciiLower(x) == AsciiLower(y); });
}

Friend FriendFromContact(const Interop::Contact& contact) {
    return Friend(contact.GetUid(), StatusOf(contact));
}

FriendRefreshIOReq::FriendRefreshIOReq(const std::shared_ptr<IRecordCacheProvider>& provider)
    : IONetCmdReq(provider, JobKind::FriendRefresh) {}

bool FriendRefreshIOReq::DoWork(IRecordCacheProvider& provider) {
    const auto& context = Context();
    const std::wstring folder = MetadataFolder(context->GetStorageFolder());
    if (folder.empty()) {
        return false;
    }
    // The stored friends, read once: their status and shown/hidden choice, and whether the list
    // names them; by their uids as the store keeps them (UTF-8). They are read on a helper while
    // the service answers, and the list is compared with them once both are in.
    struct Stored {
        int Status;
        bool IsShown;
        bool Listed;
    };
    core::TextMap<Stored, std::string> stored;
    // A failure of the read is kept here and thrown on this thread once the read has ended.
    std::exception_ptr failure;
    const auto readStored = [&] {
        try {
            context->ReadFriends([&](std::string_view uid, int status, bool shown) {
                stored.emplace(uid, Stored{status, shown, false});
            });
        } catch (...) {
            failure = std::current_exception();
        }
    };
    // The list the last refresh kept is read meanwhile too: a reply of the same bytes is not
    // read again.
    Interop::KeptContacts kept;
    std::shared_ptr<Interop::ContactResponse> reply;
    {
        TaskGroup reading(HelperCrew::OfThisThread());
        if (!reading.Start(readStored)) {
            readStored();
        }
        Interop::GetContactsRequest request(Token, folder);
        if (reading.Start([&kept, &folder] { kept = Interop::ReadKeptContacts(folder); })) {
            request.UseKept([&] {
                reading.Wait();
                return std::move(kept);
            });
        }
        reply = request.Invoke();
    }
    if (!reply) {
        throw core::invalid_operation_exception("The service sent no contact list.");
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    const auto contacts = reply->GetContacts();
    // Why a friend's photo list could not be read stays said until the list reads again.
    core::TextMap<std::wstring> unreadable;
    for (Friend& old : context->GetFriends()->CopyUnreadable()) {
        unreadable.emplace(std::move(old.Name), std::move(old.Unreadable));
    }
    std::vector<Friend> friends;
    friends.reserve(contacts.size());
    // Whether each friend's stored row, as read above, already says what the list says: only the
    // others are handed to the store, which checks them again (another program may have written
    // since).
    std::vector<bool> unchanged;
    unchanged.reserve(contacts.size());
    std::string uid;
    for (const auto& contact : contacts) {
        // The reply is this refresh's own: each contact's uid moves into its friend.
        Friend value(contact->TakeUid(), StatusOf(*contact));
        uid.clear();
        bool same = false;
        if (core::append_wide_as_utf8(value.Name, uid)) {
            if (const auto known = stored.find(std::string_view(uid)); known != stored.end()) {
                value.IsShown = known->second.IsShown;
                same = !known->second.Listed && known->second.Status == value.Status;
                known->second.Listed = true;
            }
        }
        unchanged.push_back(same);
        if (!unreadable.empty()) {
            if (const auto why = unreadable.find(value.Name); why != unreadable.end()) {
                value.Unreadable = why->second;
            }
        }
        friends.push_back(std::move(value));
    }
    std::vector<const Friend*> changed;
    const std::wstring self = context->GetUid();
    std::vector<std::wstring_view> owners{self};
    owners.reserve(friends.size() + 1);
    for (std::size_t i = 0; i < friends.size(); ++i) {
        if (!unchanged[i]) {
            changed.push_back(&friends[i]);
        }
        owners.emplace_back(friends[i].Name);
    }
    context->GetFriends()->Clear();
    context->SaveFriends(friends, changed);
    // The whole list was read: a kept photo list, and the photo records, of anyone no longer on
    // it are nobody's now.
    std::vector<std::wstring> former;
    for (const auto& [name, state] : stored) {
        if (!state.Listed) {
            former.push_back(core::utf8_to_wide(name));
        }
    }
    Interop::RemoveUserListingsBut(folder, owners);
    context->RemoveContacts(former);
    provider.Fire(Event::FriendRefreshSucceeded(std::move(friends)));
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
