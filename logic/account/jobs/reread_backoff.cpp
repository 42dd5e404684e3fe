/*
 * Spaces out re-reads by counting polls rather than time: BeginPoll advances the count, Read sets
 * an entry's due poll from it and IsDue compares the two, so BeginPoll comes first in each poll.
 */
#include "logic/account/jobs/reread_backoff.h"

#include <algorithm>
#include <string_view>

namespace Logic {

void RereadBackoff::BeginPoll(const std::vector<Friend>& marked) {
    ++Poll;
    if (Entries.empty()) {
        return;
    }
    core::TextSet<std::wstring_view> names;
    names.reserve(marked.size());
    for (const Friend& value : marked) {
        names.insert(value.Name);
    }
    std::erase_if(Entries, [&](const auto& entry) { return names.count(entry.first) == 0; });
}

bool RereadBackoff::IsDue(const std::wstring& uid) const {
    const auto found = Entries.find(uid);
    return found == Entries.end() || found->second.Due <= Poll;
}

void RereadBackoff::Read(const std::wstring& uid, bool good) {
    if (good) {
        Forget(uid);
        return;
    }
    Entry& entry = Entries[uid];
    // Counted only as far as the gap still grows.
    entry.Failures = std::min<std::uint32_t>(entry.Failures + 1, 32);
    // A first failure in poll 10 makes the friend due in poll 12; from the sixth in a row the gap
    // stays 64.
    entry.Due = Poll + std::min<std::uint64_t>(std::uint64_t{1} << entry.Failures, MaxGap);
}

void RereadBackoff::Forget(const std::wstring& uid) {
    Entries.erase(uid);
}

}  // namespace Logic
