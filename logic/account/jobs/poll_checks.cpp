// The checks a poll of the new notifications makes after them: what the service tells no one of
// (a photo deleted or added elsewhere, a friend's list that reads again, a photo on screen that is
// gone), each found in a few small requests whatever the account's size, but for the account's
// own list read whole once in a long while.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <set>

#include "core/log/logger.h"
#include "core/text.h"
#include "engine/net/deadline_scope.h"
#include "interop/ops/account_ops.h"
#include "interop/ops/media_description.h"
#include "logic/account/context/record_cache_provider.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/event_jobs.h"
#include "logic/account/jobs/record_jobs.h"
#include "logic/events/events.h"
#include "logic/model/record.h"
#include "logic/model/record_stream.h"
#include "logic/store/record_cache.h"

namespace Logic {

namespace {

std::atomic<std::int64_t> pollRereadsBoundMs{4000};
std::atomic<std::int64_t> ownListPeriodMs{9 * 60 * 1000};

}  // namespace

std::chrono::milliseconds PollRereadsBound() {
    return std::chrono::milliseconds(pollRereadsBoundMs.load());
}

void SetPollRereadsBound(std::chrono::milliseconds bound) {
    pollRereadsBoundMs.store(bound.count());
}

std::chrono::milliseconds OwnListPeriod() {
    return std::chrono::milliseconds(ownListPeriodMs.load());
}

void SetOwnListPeriod(std::chrono::milliseconds period) {
    ownListPeriodMs.store(period.count());
}

std::chrono::steady_clock::time_point EventFetchIOReq::RereadsUntil() {
    if (!Rereads) {
        Rereads = std::chrono::steady_clock::now() + PollRereadsBound();
    }
    return *Rereads;
}

void EventFetchIOReq::CheckOwnCount(std::set<std::wstring>& refreshed,
                                    const std::shared_ptr<IRecordCacheProvider>& shared) {
    const auto& context = Context();
    const std::wstring self = context->GetUid();
    if (self.empty() || refreshed.count(self) != 0) {
        return;
    }
    std::int64_t total = 0;
    try {
        const auto profile = Interop::GetAccountProfileRequest(Token).Invoke();
        if (!profile || profile->uid != self) {
            core::log::write(2, L"EventGetNewIOReq: the profile answered is not the account's.");
            return;
        }
        total = profile->totalMedia;
    } catch (const core::core_exception& e) {
        // Its outcome is its own: the photos stay until a later poll can ask.
        core::log::write(2, L"EventGetNewIOReq: the account's photo count could not be read: " +
                                core::utf8_to_wide(e.what()));
        return;
    }
    const auto records = context->GetRecords();
    if (!records) {
        return;
    }
    const auto held = static_cast<std::int64_t>(records->CountRecords(self, true));
    const auto waiting = static_cast<std::int64_t>(records->CountRecords(self, false)) - held;
    // A photo waiting for its upload may be counted there already, or not yet. A list that named
    // fewer than the service counted is read again whatever the counts say.
    const bool counted = total >= held && total <= held + waiting && !context->IsOwnListShort();
    // The count misses a deletion beside an addition: the list is read whole once in a while.
    const bool due = std::chrono::steady_clock::now() - context->OwnListReadAt() >= OwnListPeriod();
    if (counted && !due) {
        return;
    }
    if (!counted) {
        core::log::write(3, L"EventGetNewIOReq: the service counts " + std::to_wstring(total) +
                                L" photos of the account, " + std::to_wstring(held) +
                                L" are held here; its list is read again.");
    } else {
        core::log::write(3,
                         L"EventGetNewIOReq: the account's list was not read whole for a "
                         L"while; it is read again.");
    }
    refreshed.insert(self);
    // Its outcome is its own: a failed read removes nothing, nor does one shorter than the count.
    RecordRefreshIOReq refresh(self, shared);
    refresh.SetServiceCount(total);
    refresh.Execute();
}

void EventFetchIOReq::ReadUnreadableAgain(std::set<std::wstring>& refreshed,
                                          const std::shared_ptr<IRecordCacheProvider>& shared) {
    const auto friends = Context()->GetFriends();
    const std::vector<Friend> marked = friends ? friends->CopyUnreadable() : std::vector<Friend>();
    Backoff.BeginPoll(marked);
    // The lists this poll read already start their friends' back-off over.
    for (const std::wstring& name : refreshed) {
        Backoff.Forget(name);
    }
    if (marked.empty()) {
        return;
    }
    // The turn starts after the friend read again last, so each marked friend comes in turn; a
    // friend whose re-reads keep failing waits out their gap.
    const auto last = std::find_if(marked.begin(), marked.end(), [&](const Friend& value) {
        return value.Name == LastReadAgain;
    });
    const std::size_t start =
        last == marked.end() ? 0 : static_cast<std::size_t>(last - marked.begin()) + 1;
    std::size_t reads = 0;
    // The re-reads share one bound: each list's own (FriendListBound) is far longer than the
    // poll may hold the job thread, and everything the user asks meanwhile waits behind it.
    const auto until = RereadsUntil();
    const Engine::Net::DeadlineScope bound(until);
    for (std::size_t turn = 0; turn < marked.size() && reads < UnreadableReadsPerPoll &&
                               std::chrono::steady_clock::now() < until;
         ++turn) {
        const std::wstring& name = marked[(start + turn) % marked.size()].Name;
        if (!Backoff.IsDue(name) || !refreshed.insert(name).second) {
            continue;
        }
        ++reads;
        LastReadAgain = name;
        // A good read clears the mark; a refused one keeps it, saying why again.
        Backoff.Read(name, RecordRefreshIOReq(name, shared).Execute());
    }
}

void EventFetchIOReq::CheckShownPhotos(const std::set<std::wstring>& refreshed,
                                       const std::shared_ptr<IRecordCacheProvider>& shared) {
    const auto& context = Context();
    std::vector<std::shared_ptr<Record>> shown;
    for (const auto& stream : {context->GetCurrentStream(), context->PeekNextStream()}) {
        auto record = stream ? stream->GetParent() : nullptr;
        if (record && !record->IsEmpty() && record->GetGlid().empty() &&
            !record->IsUploadPending() && !record->GetOwner().empty() &&
            refreshed.count(record->GetOwner()) == 0 &&
            std::find(shown.begin(), shown.end(), record) == shown.end()) {
            shown.push_back(std::move(record));
        }
    }
    if (shown.empty()) {
        return;
    }
    Interop::MediaRequest::Collection probes;
    try {
        for (const auto& record : shown) {
            auto probe = std::make_shared<Interop::Media>(
                Interop::MediaMimeType::Parse(record->GetType().GetText()));
            probe->SetGuid(record->GetGuid());
            probe->SetOwnerUid(record->GetOwner());
            probes.push_back(std::move(probe));
        }
        Interop::GetDescriptionRequest(Token, probes).Invoke();
    } catch (const core::core_exception& e) {
        // Its outcome is its own: the photos stay until a later poll can ask.
        core::log::write(2, L"EventGetNewIOReq: the photos on screen could not be checked: " +
                                core::utf8_to_wide(e.what()));
        return;
    }
    std::vector<std::shared_ptr<Record>> gone;
    std::set<std::wstring> owners;
    for (std::size_t at = 0; at < shown.size(); ++at) {
        const auto& error = probes[at]->GetError();
        if (probes[at]->GetStatus() != L"success" && error &&
            error->GetCode() == Interop::MessageErrorCode::UnknownMediaGuid()) {
            gone.push_back(shown[at]);
            owners.insert(shown[at]->GetOwner());
        }
    }
    if (gone.empty()) {
        return;
    }
    // Deleted or no longer shared: its owner may have deleted others too, so their list is read
    // again, which takes them all out with their rows and files, and the views listing them are
    // told. When it cannot be read, the photo leaves at once all the same (its files named by no
    // record now), and nothing more does.
    for (const std::wstring& owner : owners) {
        if (RecordRefreshIOReq(owner, shared).Execute()) {
            continue;
        }
        std::vector<std::shared_ptr<Record>> theirs;
        std::copy_if(gone.begin(), gone.end(), std::back_inserter(theirs),
                     [&](const auto& record) { return record->GetOwner() == owner; });
        if (const auto removed = context->RemoveRecords(theirs); !removed.empty()) {
            shared->Fire(Event::RecordsGone(owner, removed));
        }
    }
}

}  // namespace Logic
