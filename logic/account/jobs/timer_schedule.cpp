#include "logic/account/jobs/timer_schedule.h"

#include <algorithm>
#include <utility>

namespace Logic {

bool TimerSchedule::Add(std::shared_ptr<IOTimedReq> entry) {
    if (!entry) {
        return false;
    }
    bool refused = false;
    for (const auto& present : Entries) {
        // Every entry is asked, as each may keep its own count of the question.
        refused = present->IsSame(*entry) || refused;
    }
    if (!refused) {
        Entries.push_back(std::move(entry));
    }
    return !refused;
}

bool TimerSchedule::Remove(const IOReq& probe) {
    const auto found = std::find_if(Entries.begin(), Entries.end(),
                                    [&](const auto& entry) { return entry->IsSame(probe); });
    if (found == Entries.end()) {
        return false;
    }
    Entries.erase(found);
    return true;
}

std::optional<std::chrono::milliseconds> TimerSchedule::Step(IOTimedReq::Clock::time_point now) {
    std::optional<std::chrono::milliseconds> wait;
    // A copy: a job handed over may change the schedule through the scheduler on this thread.
    const std::vector<std::shared_ptr<IOTimedReq>> entries = Entries;
    for (const auto& entry : entries) {
        const std::chrono::milliseconds left = entry->Tick(now);
        if (!wait || left < *wait) {
            wait = left;
        }
    }
    return wait;
}

}  // namespace Logic
