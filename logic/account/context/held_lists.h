#pragma once
// HeldLists: what the photo lists an account context holds took of the budget of a sign-in's
// replies (interop/reply_handler.h), owner by owner, so that the budget holds for the whole
// session: a list read after the sign-in (by the poll, for a notification, for a friend added) is
// read on the room the other lists leave it, and an owner whose list found no room is asked again
// only once there is more room than it had then; and when each owner's whole list was last read, so
// that a list read a moment ago is not read again for a view that opens. It owns a small entry per
// owner read or left out; any thread (one lock); nothing throws but memory exhaustion.
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace Logic {

class HeldLists {
public:
    using Clock = std::chrono::steady_clock;

    explicit HeldLists(std::size_t limit);

    // A sign-in starts over: nothing held, no owner left out or read, on a budget of `limit`
    // bytes.
    void Reset(std::size_t limit);
    // The owner's list is held now, and took `bytes` of the budget (its earlier list goes).
    void Keep(const std::wstring& owner, std::size_t bytes);
    // The sign-in took `total` bytes in all: what the owners' lists do not account for (the
    // contacts, the galleries' lists) is held besides them.
    void Settle(std::size_t total);
    // The owner's photos are no longer held (no longer a contact).
    void Forget(const std::wstring& owner);
    // The owner's list found the budget full with `room` bytes left for it: it is not held.
    void NoRoom(const std::wstring& owner, std::size_t room);
    // The owner's whole list was read and stored just now.
    void NoteRead(const std::wstring& owner, Clock::time_point now = Clock::now());

    // The room the other lists leave the owner's list (its own earlier list does not count: the
    // new one takes its place).
    std::size_t RoomFor(const std::wstring& owner) const;
    // Whether the owner's list may be read now: it never found the budget full, or the others
    // leave it more room than when it did.
    bool MayRead(const std::wstring& owner) const;
    // What all the lists held took.
    std::size_t Held() const;
    // When the owner's list was read last; none for an owner not read since the sign-in, or
    // forgotten since.
    std::optional<Clock::time_point> LastRead(const std::wstring& owner) const;
    // Whether the owner's list was read less than `age` before `now` (never for an owner not read
    // since the sign-in, or forgotten since).
    bool ReadWithin(const std::wstring& owner, Clock::duration age,
                    Clock::time_point now = Clock::now()) const;

private:
    std::size_t HeldBesides(const std::wstring& owner) const;

    mutable std::mutex Lock;
    std::size_t Limit;
    std::size_t Others = 0;
    std::map<std::wstring, std::size_t> Owners;      // owner -> bytes its held list took
    std::map<std::wstring, std::size_t> LeftOut;     // owner -> the room it found too small
    std::map<std::wstring, Clock::time_point> Read;  // owner -> when its list was read last
};

}  // namespace Logic
