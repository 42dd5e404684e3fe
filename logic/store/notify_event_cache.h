#pragma once
// The server notifications received since the account context was created, in arrival order,
// at most one per eid. Every operation takes the cache's recursive mutex; readers take copies.
// Nothing here throws except for memory exhaustion.
#include <mutex>
#include <vector>

#include "logic/model/notify_event.h"

namespace Logic {

class NotifyEventCache {
public:
    NotifyEventCache() = default;
    NotifyEventCache(const NotifyEventCache&) = delete;
    NotifyEventCache& operator=(const NotifyEventCache&) = delete;
    virtual ~NotifyEventCache();

    // False when a notification with the same eid is stored.
    virtual bool Add(const NotifyEvent& event);
    // Erases the first notification with the same eid; false when none.
    virtual bool Remove(const NotifyEvent& event);
    virtual void Clear();
    virtual std::size_t GetCount() const;

    void CopyTo(std::vector<NotifyEvent>& out) const;

private:
    mutable std::recursive_mutex Lock;
    std::vector<NotifyEvent> Entries;
};

}  // namespace Logic
