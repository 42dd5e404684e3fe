#include "logic/account/jobs/record_refresh_aside.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <future>
#include <utility>

#include "core/exceptions.h"
#include "core/format.h"
#include "core/log/logger.h"
#include "logic/account/context/held_lists.h"
#include "logic/account/context/record_cache_provider.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/io_req_manager.h"
#include "logic/events/events.h"
#include "logic/model/friend.h"
#include "logic/model/record.h"
#include "logic/store/friend_cache.h"
#include "logic/store/listed_guids.h"
#include "logic/store/record_cache.h"

namespace Logic {

namespace {

std::atomic<std::int64_t> listFreshForMs{60000};

// How many photos one step on the worker adds or takes away: about a tenth of a second of the
// worker's time with their rows, under load.
constexpr std::size_t kStepPhotos = 4096;

// One step of storing a list read aside, run on the job queue's worker for the job that waits for
// it: its outcome or its failure goes to that job; released unrun (the queue stopped or dropped
// it), it fails that job. The step it runs belongs to the waiting job, which outlives the wait.
class WorkerStep : public IOReq {
public:
    WorkerStep(const std::function<bool()>& step, std::weak_ptr<IRecordCacheProvider> provider,
               std::weak_ptr<UserContext> context)
        : Step(step), Provider(std::move(provider)), Context(std::move(context)) {}
    ~WorkerStep() override {
        if (!Told) {
            Outcome.set_exception(std::make_exception_ptr(core::invalid_operation_exception(
                "The list read was not stored: the job queue stopped.")));
        }
    }
    WorkerStep(const WorkerStep&) = delete;
    WorkerStep& operator=(const WorkerStep&) = delete;

    std::future<bool> Result() { return Outcome.get_future(); }
    std::wstring GetName() const override { return L"RecordRefreshAsideIOReq step"; }

protected:
    bool DoExecute() override {
        Told = true;
        try {
            // Another account may have become current while the list was read: nothing of this
            // one is stored.
            const auto provider = Provider.lock();
            const bool current = provider && !provider->IsClosed() && !provider->IsContextEmpty() &&
                                 provider->GetUserContext() == Context.lock();
            const auto start = std::chrono::steady_clock::now();
            const bool stored = current && Step();
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start);
            core::log::write(4, core::format(L"RecordRefreshAsideIOReq: a step took %d ms.",
                                             static_cast<int>(took.count())));
            Outcome.set_value(stored);
            return stored;
        } catch (...) {
            Outcome.set_exception(std::current_exception());
            return false;
        }
    }

private:
    const std::function<bool()>& Step;
    std::weak_ptr<IRecordCacheProvider> Provider;
    std::weak_ptr<UserContext> Context;
    std::promise<bool> Outcome;
    bool Told = false;
};

// The records from `at`, at most kStepPhotos of them.
UserContext::RecordList StepShare(const UserContext::RecordList& records, std::size_t at) {
    const auto from = records.begin() + static_cast<std::ptrdiff_t>(at);
    const auto to =
        records.begin() + static_cast<std::ptrdiff_t>(std::min(records.size(), at + kStepPhotos));
    return UserContext::RecordList(from, to);
}

}  // namespace

std::chrono::milliseconds ListFreshFor() {
    return std::chrono::milliseconds(listFreshForMs.load());
}

void SetListFreshFor(std::chrono::milliseconds age) {
    listFreshForMs.store(age.count());
}

RecordRefreshAsideIOReq::RecordRefreshAsideIOReq(
    const std::wstring& uid, const std::shared_ptr<IRecordCacheProvider>& provider)
    : RecordRefreshIOReq(uid, provider, JobKind::RecordRefreshAside) {}

bool RecordRefreshAsideIOReq::IsSame(const IOReq& other) const {
    const auto* aside = dynamic_cast<const RecordRefreshAsideIOReq*>(&other);
    return aside != nullptr && aside->Account == Account;
}

std::wstring RecordRefreshAsideIOReq::GetName() const {
    return L"RecordRefreshAsideIOReq";
}

std::wstring RecordRefreshAsideIOReq::NotDue(UserContext& context, const std::wstring& uid) {
    const auto friends = context.GetFriends();
    const Friend entry = friends ? friends->Find(uid) : Friend(std::wstring(), 0);
    if (entry.Name.empty() || entry.Status != Friend::AuthorizedStatus) {
        return L"no longer a friend sharing photos";
    }
    if (!entry.Unreadable.empty()) {
        return L"marked, read again at its turn";
    }
    HeldLists& held = context.GetHeldLists();
    if (!held.MayRead(uid)) {
        return L"no more room than when it was left out";
    }
    if (held.ReadWithin(uid, ListFreshFor())) {
        return L"read a moment ago";
    }
    return {};
}

bool RecordRefreshAsideIOReq::DoWork(IRecordCacheProvider& provider) {
    if (RetryCount == 0) {
        if (const std::wstring why = NotDue(*Context(), Account); !why.empty()) {
            core::log::write(4, core::format(L"RecordRefreshAsideIOReq: the list of '%s' is not "
                                             L"read: %s.",
                                             Account, why));
            GiveUp = true;
            return false;
        }
    }
    ReadBefore = Context()->GetHeldLists().LastRead(Account);
    return RecordRefreshIOReq::DoWork(provider);
}

bool RecordRefreshAsideIOReq::StoreListed(IRecordCacheProvider& provider, UserContext& context,
                                          MediaList& items, const StoredPhotoRows* before) {
    // Here, on the lane: the list's records, what it names, the owner's photos held here that it
    // leaves out, and those it adds (a photo held here keeps its record). A friend's list has no
    // count of the service beside it: it is the whole list.
    HeldLists& held = context.GetHeldLists();
    UserContext::RecordList records = MakeRecords(items);
    ListedGuids names;
    names.Reserve(records.size());
    for (const auto& record : records) {
        names.Add(record->GetGuid());
    }
    names.Seal();
    const UserContext::RecordList unlisted = context.UnlistedOf(Account, names);
    const auto cache = context.GetRecords();
    std::erase_if(records,
                  [&](const auto& record) { return !cache || !cache->Find(record)->IsEmpty(); });

    // On the worker, behind the jobs queued before, a share at a time, so that what the user asks
    // meanwhile runs between two shares: the photos gone leave the caches, the counts and the
    // playlist, those added join them and the store. Another read of the list stored meanwhile
    // (the poll's) is newer: this one stops there.
    const auto superseded = [&] { return held.LastRead(Account) != ReadBefore; };
    for (std::size_t at = 0; at < unlisted.size(); at += kStepPhotos) {
        const UserContext::RecordList share = StepShare(unlisted, at);
        if (!OnWorker([&] {
                if (superseded()) {
                    return false;
                }
                if (const auto gone = context.ForgetUnlisted(share); !gone.empty()) {
                    provider.Fire(Event::RecordsGone(Account, gone));
                }
                return true;
            })) {
            GiveUp = true;
            return false;
        }
    }
    for (std::size_t at = 0; at < records.size(); at += kStepPhotos) {
        const UserContext::RecordList share = StepShare(records, at);
        if (!OnWorker([&] {
                if (superseded()) {
                    return false;
                }
                UserContext::RecordList added;
                context.AddRecords(share, true, &added);
                if (!added.empty()) {
                    provider.Fire(Event::RecordsAdded(Account, added));
                }
                return true;
            })) {
            GiveUp = true;
            return false;
        }
    }
    if (!OnWorker([&] {
            if (superseded()) {
                return false;
            }
            NoteReadable(context, provider);
            held.NoteRead(Account);
            provider.Fire(Event::RecordRefreshSucceeded(Account));
            return true;
        })) {
        GiveUp = true;
        return false;
    }
    // Back on the lane, once they left the screen: the store's rows of the photos gone, with
    // their files.
    context.RemoveUnlistedRows(Account, names, before, unlisted);
    return true;
}

bool RecordRefreshAsideIOReq::OnWorker(const std::function<bool()>& step) {
    auto job = std::make_shared<WorkerStep>(step, Provider, Context());
    std::future<bool> done = job->Result();
    IOReqManager::instance()->Add(std::move(job));
    // The worker runs the step after the jobs queued before it, or releases it unrun.
    return done.get();
}

}  // namespace Logic
