/*
 * Keeps the entries in a vector, oldest first, under one mutex, with ids drawn from a counter that
 * only grows. Both removals go through EraseFirst, which takes the lock itself, so a method that
 * holds the lock must not call it. The readers return copies, which other threads may outdate as
 * soon as the lock is released.
 */
#include "logic/account/jobs/upload_manager.h"

#include <algorithm>

namespace Logic {

std::uint64_t upload_manager::Add(const std::wstring& path) {
    std::lock_guard<std::mutex> guard(lock_);
    entries_.push_back(Entry{++lastId_, path});
    return lastId_;
}

// The search and the append share one lock, so of two threads adding the same path only one gets
// an id.
std::optional<std::uint64_t> upload_manager::AddIfAbsent(const std::wstring& path) {
    std::lock_guard<std::mutex> guard(lock_);
    if (std::any_of(entries_.begin(), entries_.end(),
                    [&](const Entry& entry) { return entry.Path == path; })) {
        return std::nullopt;
    }
    entries_.push_back(Entry{++lastId_, path});
    return lastId_;
}

bool upload_manager::Remove(const std::wstring& path) {
    return EraseFirst([&](const Entry& entry) { return entry.Path == path; });
}

bool upload_manager::RemoveId(std::uint64_t id) {
    return EraseFirst([&](const Entry& entry) { return entry.Id == id; });
}

// The counter is not reset: after ids 1 to 3 and a clear the next entry gets 4, so an id kept from
// before cannot remove a newer entry.
void upload_manager::Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    entries_.clear();
}

bool upload_manager::Contains(const std::wstring& path) const {
    std::lock_guard<std::mutex> guard(lock_);
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& entry) { return entry.Path == path; });
}

std::size_t upload_manager::Count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return entries_.size();
}

std::vector<std::wstring> upload_manager::Pending() const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::wstring> paths;
    paths.reserve(entries_.size());
    for (const Entry& entry : entries_) {
        paths.push_back(entry.Path);
    }
    return paths;
}

std::vector<upload_manager::Entry> upload_manager::Entries() const {
    std::lock_guard<std::mutex> guard(lock_);
    return entries_;
}

}  // namespace Logic
