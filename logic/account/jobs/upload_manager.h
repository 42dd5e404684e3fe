#pragma once
// The pending upload list: the files the user handed over for upload whose upload has not ended
// yet, in the order added. Each entry carries an id of its own, so two uploads of one file stay
// two entries, and a caller that kept the id removes exactly its own. One list for the process
// (core::singleton), every operation under its own mutex, so any thread may call it; nothing
// throws except on memory exhaustion. The client uses it to say how many uploads wait and to
// refuse a second upload of a file already in flight.
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/singleton.h"

namespace Logic {

class upload_manager : public core::singleton<upload_manager> {
public:
    struct Entry {
        std::uint64_t Id = 0;
        std::wstring Path;
        bool operator==(const Entry&) const = default;
    };

    // Appends the path, also one already listed; the new entry's id (never 0).
    std::uint64_t Add(const std::wstring& path);
    // Appends the path unless it is listed; its id, or nothing when it was already there.
    std::optional<std::uint64_t> AddIfAbsent(const std::wstring& path);
    // Removes the first (oldest) entry of the path; false when there is none.
    bool Remove(const std::wstring& path);
    // Removes the entry with the id; false when there is none.
    bool RemoveId(std::uint64_t id);
    void Clear();

    bool Contains(const std::wstring& path) const;
    std::size_t Count() const;
    // The paths in the order added.
    std::vector<std::wstring> Pending() const;
    std::vector<Entry> Entries() const;

private:
    // Erases the oldest entry that matches; false when none does.
    template <class Match>
    bool EraseFirst(Match match) {
        std::lock_guard<std::mutex> guard(lock_);
        const auto found = std::find_if(entries_.begin(), entries_.end(), match);
        if (found == entries_.end()) {
            return false;
        }
        entries_.erase(found);
        return true;
    }

    mutable std::mutex lock_;
    std::vector<Entry> entries_;
    std::uint64_t lastId_ = 0;
};

}  // namespace Logic
