/*
 * Turns an interval into hand-overs of one wrapped job: Tick decides whether the entry is due, and
 * DoExecute passes Request to the sink or the queue.
 */
#include "logic/account/jobs/io_timed_req.h"

#include <utility>

#include "logic/account/jobs/io_req_manager.h"

namespace Logic {

IOTimedReq::IOTimedReq(std::shared_ptr<IOReq> request, std::chrono::milliseconds interval,
                       Clock::time_point now, FirstRun first, Sink sink)
    : Request(std::move(request)), Interval(interval), Now(now), Deliver(std::move(sink)) {
    // Without LastRun the first Tick finds no due time to wait for and hands the job over at once.
    if (first == FirstRun::AfterInterval) {
        LastRun = now;
    }
}

std::chrono::milliseconds IOTimedReq::Tick(Clock::time_point now) {
    Now = now;
    if (LastRun) {
        const Clock::time_point due = *LastRun + Interval;
        if (Now < due) {
            // Rounded up, so that the wait never ends just before the entry is due.
            return std::chrono::ceil<std::chrono::milliseconds>(due - Now);
        }
    }
    Execute();
    // Counted from the actual tick, not from the due time: with a 10 s interval, an entry due at
    // 10 s but ticked at 12 s is next due at 22 s.
    LastRun = Now;
    return Interval;
}

bool IOTimedReq::IsSame(const IOReq& other) const {
    return Request && Request->IsSame(other);
}

std::wstring IOTimedReq::GetName() const {
    return Request ? Request->GetName() : IOReq::GetName();
}

bool IOTimedReq::DoExecute() {
    if (!Request) {
        return false;
    }
    if (Deliver) {
        Deliver(Request);
    } else {
        IOReqManager::instance()->Add(Request);
    }
    return true;
}

}  // namespace Logic
