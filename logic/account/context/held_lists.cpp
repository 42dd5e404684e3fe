/*
 * Keeps count of the bytes held per owner against a shared limit and decides whether an owner's
 * list may be read. Keep and NoRoom record the outcome for an owner, Settle books the rest of a
 * total under Others, and RoomFor and MayRead work from these figures. One mutex guards all the
 * state.
 */
#include "logic/account/context/held_lists.h"

namespace Logic {

HeldLists::HeldLists(std::size_t limit) : Limit(limit) {}

void HeldLists::Reset(std::size_t limit) {
    std::lock_guard<std::mutex> guard(Lock);
    Limit = limit;
    Others = 0;
    Owners.clear();
    LeftOut.clear();
    Read.clear();
}

void HeldLists::Keep(const std::wstring& owner, std::size_t bytes) {
    std::lock_guard<std::mutex> guard(Lock);
    Owners[owner] = bytes;
    LeftOut.erase(owner);
}

void HeldLists::Settle(std::size_t total) {
    std::lock_guard<std::mutex> guard(Lock);
    std::size_t owners = 0;
    for (const auto& [owner, bytes] : Owners) {
        owners += bytes;
    }
    // With a total of 100 and owners at 60, Others becomes 40. The test stops the unsigned
    // subtraction from wrapping. The result reflects the owners recorded at this moment, so a
    // later Keep does not reduce it.
    Others = total > owners ? total - owners : 0;
}

void HeldLists::Forget(const std::wstring& owner) {
    std::lock_guard<std::mutex> guard(Lock);
    Owners.erase(owner);
    LeftOut.erase(owner);
    Read.erase(owner);
}

void HeldLists::NoRoom(const std::wstring& owner, std::size_t room) {
    std::lock_guard<std::mutex> guard(Lock);
    Owners.erase(owner);
    // Remembers the room that proved too small, for MayRead to compare with later.
    LeftOut[owner] = room;
}

void HeldLists::NoteRead(const std::wstring& owner, Clock::time_point now) {
    std::lock_guard<std::mutex> guard(Lock);
    Read[owner] = now;
}

std::optional<HeldLists::Clock::time_point> HeldLists::LastRead(const std::wstring& owner) const {
    std::lock_guard<std::mutex> guard(Lock);
    const auto read = Read.find(owner);
    return read == Read.end() ? std::nullopt : std::optional<Clock::time_point>(read->second);
}

bool HeldLists::ReadWithin(const std::wstring& owner, Clock::duration age,
                           Clock::time_point now) const {
    std::lock_guard<std::mutex> guard(Lock);
    const auto read = Read.find(owner);
    return read != Read.end() && now - read->second < age;
}

// Takes no lock itself: callers must already hold Lock, which is not recursive. The owner's own
// bytes are left out because a new list would replace them.
std::size_t HeldLists::HeldBesides(const std::wstring& owner) const {
    std::size_t held = Others;
    for (const auto& [name, bytes] : Owners) {
        held += name == owner ? 0 : bytes;
    }
    return held;
}

std::size_t HeldLists::RoomFor(const std::wstring& owner) const {
    std::lock_guard<std::mutex> guard(Lock);
    const std::size_t held = HeldBesides(owner);
    return held < Limit ? Limit - held : 0;
}

bool HeldLists::MayRead(const std::wstring& owner) const {
    std::lock_guard<std::mutex> guard(Lock);
    const auto left = LeftOut.find(owner);
    if (left == LeftOut.end()) {
        return true;
    }
    const std::size_t held = HeldBesides(owner);
    // Allows another try only once there is more room than at the last refusal. With a limit of
    // 100, 70 held by others and 20 recorded, 30 exceeds 20 and the read may go ahead; at 80 held
    // it may not.
    return held < Limit && Limit - held > left->second;
}

std::size_t HeldLists::Held() const {
    std::lock_guard<std::mutex> guard(Lock);
    std::size_t held = Others;
    for (const auto& [owner, bytes] : Owners) {
        held += bytes;
    }
    return held;
}

}  // namespace Logic
