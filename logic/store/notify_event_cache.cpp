/*
 * Stores notifications in a vector under one lock, finding them by NotifyEvent's own equality. Add
 * and Remove scan from the front, so their cost grows with the number stored.
 */
#include "logic/store/notify_event_cache.h"

#include <algorithm>

namespace Logic {

NotifyEventCache::~NotifyEventCache() = default;

bool NotifyEventCache::Add(const NotifyEvent& event) {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // The search and the append share one lock; otherwise two threads could both miss the event
    // and store it twice.
    if (std::find(Entries.begin(), Entries.end(), event) != Entries.end()) {
        return false;
    }
    Entries.push_back(event);
    return true;
}

bool NotifyEventCache::Remove(const NotifyEvent& event) {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    const auto found = std::find(Entries.begin(), Entries.end(), event);
    if (found == Entries.end()) {
        return false;
    }
    // vector::erase shifts later events down, which keeps arrival order.
    Entries.erase(found);
    return true;
}

void NotifyEventCache::Clear() {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    Entries.clear();
}

std::size_t NotifyEventCache::GetCount() const {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return Entries.size();
}

void NotifyEventCache::CopyTo(std::vector<NotifyEvent>& out) const {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // Appends after whatever the caller's vector already holds.
    out.insert(out.end(), Entries.begin(), Entries.end());
}

}  // namespace Logic
