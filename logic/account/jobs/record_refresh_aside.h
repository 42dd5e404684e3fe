#pragma once
// A friend's photo list read again because a view that shows friends opened (My Lumivale's
// Friends section), off the job worker, so that the jobs the user starts never wait for the read:
// the list is read and compared with the photos held on the job queue's side lane
// (IOReqManager::AddAside), and only what changed goes through the worker, in short steps.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "logic/account/jobs/record_jobs.h"

namespace Logic {

class UserContext;

// How long a list read stays fresh for a view that opens: a friend's list read (by the sign-in,
// the poll or an opening) less than this ago is not read again. 60 s unless set otherwise (any
// thread; the next job takes it).
std::chrono::milliseconds ListFreshFor();
void SetListFreshFor(std::chrono::milliseconds age);

// Runs on the side lane (the run and retry rule of RecordRefreshIOReq there, the lane's cancel
// flag cutting its requests at the exit); owns the list it read until the worker took what
// changed, a few thousand photos a step, each step queued at the back and waited for, then removes
// the rows of the photos gone on the lane. The rows of the photos already held are not written
// again. A step the worker released unrun (the queue stopped) fails the job; one that finds
// another account current, or a newer read of the list stored, ends it without a word.
class RecordRefreshAsideIOReq : public RecordRefreshIOReq {
public:
    RecordRefreshAsideIOReq(const std::wstring& uid,
                            const std::shared_ptr<IRecordCacheProvider>& provider);

    // The same friend's list read aside: the lane does not queue it twice.
    bool IsSame(const IOReq& other) const override;
    std::wstring GetName() const override;

    // Why the friend's list is not read for a view now, in a few words for the log; empty when it
    // is due. Not due: one who no longer shares photos with the account; one whose entry is
    // marked (their list could not be read, and the poll reads it again at their turn; or it was
    // left out for the room it would take); one whose list the held lists leave no more room than
    // when it was left out; one whose list was read less than ListFreshFor ago.
    static std::wstring NotDue(UserContext& context, const std::wstring& uid);

protected:
    // Asks for nothing when the list is not due, and ends the job then without an event.
    bool DoWork(IRecordCacheProvider& provider) override;
    bool StoreListed(IRecordCacheProvider& provider, UserContext& context, MediaList& items,
                     const StoredPhotoRows* before) override;

private:
    // Queues the step on the job queue's worker and waits for its outcome (or its failure).
    bool OnWorker(const std::function<bool()>& step);

    // When the list was read last before this attempt asked for it: a read stored since is newer.
    std::optional<std::chrono::steady_clock::time_point> ReadBefore;
};

}  // namespace Logic
