#pragma once
// The scheduling rule of the periodic entries, without a thread or a lock: the entries in the
// order added, the refusal of an entry equal to one already there, and one step over all entries
// at a given time. IOReqScheduler owns one and calls it under its lock; tests drive it with their
// own times.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "logic/account/jobs/io_timed_req.h"

namespace Logic {

class TimerSchedule {
public:
    // Appends the entry unless a present one answers IsSame(entry); false when refused.
    bool Add(std::shared_ptr<IOTimedReq> entry);
    // Erases the first entry that answers IsSame(probe); true when one was erased.
    bool Remove(const IOReq& probe);
    void Clear() { Entries.clear(); }
    std::size_t Size() const { return Entries.size(); }

    // Ticks every entry in order; returns the shortest time until the next one is due, or
    // nothing when there are no entries.
    std::optional<std::chrono::milliseconds> Step(IOTimedReq::Clock::time_point now);

private:
    std::vector<std::shared_ptr<IOTimedReq>> Entries;
};

}  // namespace Logic
