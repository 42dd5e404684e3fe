#pragma once
// RereadBackoff: when the poll next reads again the list of each friend whose list could not be
// read. It owns one small entry per marked friend (the failed re-reads in a row and the poll from
// which the friend is due), keyed by the friend's uid through the keyed hash; entries of friends no
// longer marked go at the next poll. Each failed re-read doubles the gap (2, 4, 8... polls, at most
// MaxGap); a good read, or a read of that list for another reason, forgets the friend, who is then
// due at once. Used by one thread at a time (the poll's); nothing throws but memory exhaustion.
#include <cstdint>
#include <string>
#include <vector>

#include "core/keyed_hash.h"
#include "logic/model/friend.h"

namespace Logic {

class RereadBackoff {
public:
    // The longest gap, in polls: about an hour at one poll a minute.
    static constexpr std::uint64_t MaxGap = 64;

    // Starts a poll: counts it, and forgets the friends that `marked` no longer names.
    void BeginPoll(const std::vector<Friend>& marked);
    // Whether the friend's list is due to be read again in this poll.
    bool IsDue(const std::wstring& uid) const;
    // The friend's list was read in this poll: a good read forgets the friend, a failed one
    // doubles the gap to their next re-read.
    void Read(const std::wstring& uid, bool good);
    // The friend's list was read for another reason: their next re-read is due at once.
    void Forget(const std::wstring& uid);

private:
    struct Entry {
        std::uint32_t Failures = 0;
        std::uint64_t Due = 0;
    };
    core::TextMap<Entry> Entries;
    std::uint64_t Poll = 0;
};

}  // namespace Logic
