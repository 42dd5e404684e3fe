/*
 * Fetches the account's notifications, follows them up with photo checks, and deletes single
 * notifications. The three fetching jobs share one DoWork and differ by the job kind given to
 * their constructor. A poll for new notifications fills the cache, reads the senders' photo lists
 * again, runs the checks and then raises its success event. The set of accounts already refreshed
 * travels through those steps, so one list is not read twice in a poll. Deletion is a job of its
 * own, which touches the cache after the service has confirmed.
 */
#include "logic/account/jobs/event_jobs.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <optional>
#include <set>
#include <vector>

#include "core/format.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "engine/net/deadline_scope.h"
#include "interop/ops/event_ops.h"
#include "logic/account/context/record_cache_provider.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/record_jobs.h"
#include "logic/events/events.h"
#include "logic/model/record.h"

namespace Logic {

namespace {

// Compared exactly with the event's type. Notifications of other types still cause a refresh of
// the sender's list, but do not mark its new photos as announced.
constexpr wchar_t MediaAddedType[] = L"MediaAdded";

}  // namespace

EventFetchIOReq::EventFetchIOReq(const std::shared_ptr<IRecordCacheProvider>& provider,
                                 JobKind kind)
    : IONetCmdReq(provider, kind) {}

// False for the photo check as well as for the full fetch, so code that tells those two apart has
// to ask IsCheckOnly first, as DoWork and RaiseFailed do.
bool EventFetchIOReq::IsNew() const {
    return GetSettings().Kind == JobKind::EventGetNew;
}

bool EventFetchIOReq::IsCheckOnly() const {
    return GetSettings().Kind == JobKind::PhotoCheck;
}

// The question about the shown photos comes last because it skips owners named in refreshed, and
// the two steps before it may add names there.
void EventFetchIOReq::CheckPhotos(std::set<std::wstring>& refreshed,
                                  const std::shared_ptr<IRecordCacheProvider>& shared) {
    CheckOwnCount(refreshed, shared);
    ReadUnreadableAgain(refreshed, shared);
    CheckShownPhotos(refreshed, shared);
}

bool EventFetchIOReq::DoWork(IRecordCacheProvider& provider) {
    if (IsCheckOnly()) {
        // The same job object runs at every interval. A deadline left from the last run would
        // already have passed and would stop this run's re-reads at once.
        Rereads.reset();
        std::set<std::wstring> refreshed;
        if (const std::shared_ptr<IRecordCacheProvider> shared = Provider.lock()) {
            CheckPhotos(refreshed, shared);
        }
        return true;
    }
    const auto reply = IsNew() ? Interop::GetNewEventsRequest(Token).Invoke()
                               : Interop::GetAllEventsRequest(Token).Invoke();
    // A null reply counts as an empty list: the cache is still cleared, and the success event
    // carries no notifications.
    const std::vector<std::shared_ptr<Interop::Event>> events =
        reply ? reply->GetEvents() : std::vector<std::shared_ptr<Interop::Event>>();

    Rereads.reset();
    // After a fetch the cache holds exactly its notifications.
    provider.ClearNotifyEvents();
    // DoWork receives a plain reference, but the refresh jobs need a shared pointer. If the
    // provider is being released and the lock fails, the refreshes and checks are skipped.
    const std::shared_ptr<IRecordCacheProvider> shared = Provider.lock();
    std::set<std::wstring> refreshed;
    // The senders in the order they first came, and those that sent a notice of new photos.
    std::vector<std::wstring> senders;
    std::set<std::wstring> announcing;
    for (const auto& event : events) {
        if (!event) {
            continue;
        }
        provider.ProcessNotifyEvent(NotifyEvent(*event));
        if (IsNew() && shared) {
            const std::wstring& sender = event->GetUid();
            // insert reports true for a name's first appearance only. Notifications from A, B and
            // A give senders A, B; if the second one from A announces photos, A still enters
            // announcing.
            if (refreshed.insert(sender).second) {
                senders.push_back(sender);
            }
            if (event->GetType() == MediaAddedType) {
                announcing.insert(sender);
            }
        }
    }
    if (IsNew() && shared) {
        // Runs before the checks so that they find the senders in refreshed and do not read those
        // lists again.
        RefreshSenders(senders, announcing, refreshed, shared);
        CheckPhotos(refreshed, shared);
    }
    // The event is raised after the lists were read, so its listeners meet the refreshed photos.
    if (IsNew()) {
        provider.FireWithFlag(Event::EventGetNewSucceeded(events), IsAutomatic);
    } else {
        provider.FireWithFlag(Event::EventGetAllSucceeded(events), IsAutomatic);
    }
    return true;
}

void EventFetchIOReq::RefreshSenders(const std::vector<std::wstring>& senders,
                                     const std::set<std::wstring>& announcing,
                                     std::set<std::wstring>& refreshed,
                                     const std::shared_ptr<IRecordCacheProvider>& shared) {
    const auto friends = Context()->GetFriends();
    std::set<std::wstring> marked;
    // Without a friends list nobody counts as marked, and the senders are read without the shared
    // bound.
    if (friends) {
        for (const Friend& value : friends->CopyUnreadable()) {
            marked.insert(value.Name);
        }
    }
    // The lists of friends whose list could not be read are the poll's re-reads, within its
    // short bound, however many notifications they sent: a list that trickles holds the job
    // thread no longer than that. Once it has passed, such a friend keeps their mark and turn,
    // unread.
    for (const std::wstring& sender : senders) {
        // Declared inside the loop so that the bound ends with this sender. An unmarked sender
        // leaves it empty and is read without the poll's deadline.
        std::optional<Engine::Net::DeadlineScope> bound;
        if (marked.count(sender) != 0) {
            const auto until = RereadsUntil();
            // The first marked sender starts the clock for all of them. With a bound of 4 s, one
            // reached 3 s later has 1 s left, and one reached after 5 s is skipped.
            if (std::chrono::steady_clock::now() >= until) {
                // The name was entered before any reading took place. Left there, it would tell
                // the later checks that this list had been read.
                refreshed.erase(sender);
                continue;
            }
            bound.emplace(until);
        }
        // Whatever the sender did, their photo list is read again, once; its outcome is its own.
        // The photos it brings in with a notice of new photos are the ones that notice means.
        const bool announced = announcing.count(sender) != 0;
        // Has to be taken before the refresh changes the held photos; the copy is spared when
        // nothing was announced.
        const std::set<std::wstring> before =
            announced ? Context()->GetHeldGuids(sender) : std::set<std::wstring>();
        RecordRefreshIOReq refresh(sender, shared);
        // Runs inside this job on the same thread instead of being queued. A failed refresh
        // records nothing as announced, and the loop goes on.
        if (refresh.Execute() && announced) {
            const auto after = Context()->GetHeldGuids(sender);
            std::set<std::wstring> added;
            // Keeps what is in after but not in before: {a, b} before and {b, c} after give {c}.
            // The photo a, which went away, is not reported here.
            std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                                std::inserter(added, added.end()));
            Context()->NoteAnnounced(sender, added);
        }
    }
}

void EventFetchIOReq::RaiseFailed(IRecordCacheProvider& provider, const std::wstring& /*text*/) {
    if (IsCheckOnly()) {
        return;  // logged; the next check asks again
    }
    if (IsNew()) {
        provider.FireWithFlag(Event::EventGetNewFailed(), IsAutomatic);
    } else {
        provider.FireWithFlag(Event::EventGetAllFailed(), IsAutomatic);
    }
}

// A 403 ends the fetch with the service's own text, converted from UTF-8; other statuses get the
// base class's treatment.
bool EventFetchIOReq::OnHttpFailure(IRecordCacheProvider& provider,
                                    const core::http_exception& error) {
    if (error.status() == 403) {
        return GiveUpWith(provider, core::utf8_to_wide(error.what()));
    }
    return IONetCmdReq::OnHttpFailure(provider, error);
}

EventGetNewIOReq::EventGetNewIOReq(const std::shared_ptr<IRecordCacheProvider>& provider)
    : EventFetchIOReq(provider, JobKind::EventGetNew) {}

// This kind makes IsCheckOnly true, which turns DoWork away before it sends a notification
// request.
PhotoCheckIOReq::PhotoCheckIOReq(const std::shared_ptr<IRecordCacheProvider>& provider)
    : EventFetchIOReq(provider, JobKind::PhotoCheck) {}

EventGetAllIOReq::EventGetAllIOReq(const std::shared_ptr<IRecordCacheProvider>& provider)
    : EventFetchIOReq(provider, JobKind::EventGetAll) {}

EventDeleteIOReq::EventDeleteIOReq(const std::shared_ptr<IRecordCacheProvider>& provider,
                                   std::wstring eid)
    : IONetCmdReq(provider, JobKind::EventDelete), Eid(std::move(eid)) {}

bool EventDeleteIOReq::DoWork(IRecordCacheProvider& provider) {
    auto event = std::make_shared<Interop::Event>();
    event->SetEid(Eid);
    const auto reply = Interop::DeleteEventsRequest(Token, {event}).Invoke();
    if (!reply) {
        throw core::invalid_operation_exception("Failed to Delete the Event");
    }
    const std::shared_ptr<Interop::Event> deleted = reply->FindByEid(Eid);
    if (deleted->GetStatus() != L"success") {
        throw core::invalid_operation_exception("Failed to Delete the Event");
    }
    // Reached after the service reported success. The exceptions above leave before this point, so
    // a failed deletion keeps the notification in the cache.
    provider.RemoveNotifyEvent(NotifyEvent(*deleted));
    provider.Fire(Event::EventDeleteSucceeded(Eid));
    return true;
}

// Carries the Eid, so a listener can tell which deletion failed.
void EventDeleteIOReq::RaiseFailed(IRecordCacheProvider& provider, const std::wstring& /*text*/) {
    provider.Fire(Event::EventDeleteFailed(Eid));
}

// Overridden to put the Eid into the log line, at the severity set for this job.
void EventDeleteIOReq::LogError(const std::wstring& text) {
    core::log::write(GetSettings().ErrorSeverity,
                     core::format(L"EventDeleteIOReq (Eid: %s), Execute: '%s'", Eid, text));
}

}  // namespace Logic
