#pragma once
// A periodic entry: wraps a job and its interval. Each Tick (on the scheduler's thread, under the
// scheduler's lock) either answers how long is left until the entry is due or, when it is due,
// hands the wrapped job to its sink (by default the job queue) and starts a new interval. Times
// are steady-clock points, so nothing runs early or on every tick when a counter wraps. The
// wrapped job is never run here; the same object is handed over at every interval.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "logic/account/jobs/io_req.h"

namespace Logic {

class IOTimedReq : public IOWorkReq {
public:
    using Clock = std::chrono::steady_clock;
    using Sink = std::function<void(const std::shared_ptr<IOReq>&)>;
    enum class FirstRun { AfterInterval, AtOnce };

    // An empty sink hands the job to IOReqManager's instance.
    IOTimedReq(std::shared_ptr<IOReq> request, std::chrono::milliseconds interval,
               Clock::time_point now, FirstRun first = FirstRun::AfterInterval, Sink sink = {});

    // Due: hands the job over, LastRun := now, returns Interval. Otherwise returns the time left.
    std::chrono::milliseconds Tick(Clock::time_point now);

    // The wrapped job's answers.
    bool IsSame(const IOReq& other) const override;
    std::wstring GetName() const override;

    std::shared_ptr<IOReq> Request;
    std::chrono::milliseconds Interval;
    // Empty until the first run of an entry due at once.
    std::optional<Clock::time_point> LastRun;
    Clock::time_point Now;

protected:
    bool DoExecute() override;

private:
    Sink Deliver;
};

}  // namespace Logic
