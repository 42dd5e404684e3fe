/*
 * Compares a contact list with the stored friend rows through a mark on each row. Begin clears the
 * marks and the earlier results, Add marks the row a contact matches and records whether its
 * status agrees, and End turns what is left into the changed and former friends. The three must
 * run in that order, as Add and End use the pointers Begin sets.
 */
#include "logic/account/jobs/refreshed_friends.h"

#include <utility>

#include "core/text.h"
#include "interop/values/contact.h"

namespace Logic {

int FriendStatusOf(const Interop::Contact& contact) {
    static const std::pair<const Interop::ContactStatus* (*)(), int> statuses[] = {
        {[] { return &Interop::ContactStatus::Authorized(); }, 1},
        {[] { return &Interop::ContactStatus::NonAuthorized(); }, 2},
        {[] { return &Interop::ContactStatus::Invited(); }, 3},
        {[] { return &Interop::ContactStatus::NotInList(); }, 4},
    };
    for (const auto& [value, number] : statuses) {
        if (contact.GetContactStatus() == *value()) {
            return number;
        }
    }
    return 0;
}

void RefreshedFriends::Make(const Interop::ContactRequest::Collection& contacts, bool takeUids,
                            StoredFriends& stored, const core::TextMap<std::wstring>& unreadable) {
    Begin(stored, unreadable, contacts.size());
    for (const auto& contact : contacts) {
        Add(*contact, takeUids);
    }
    End();
}

void RefreshedFriends::Begin(StoredFriends& stored, const core::TextMap<std::wstring>& unreadable,
                             std::size_t expected) {
    for (auto& [uid, row] : stored) {
        row.Listed = false;
    }
    Stored = &stored;
    Unreadable = &unreadable;
    Friends.clear();
    Changed.clear();
    Former.clear();
    List.Clear();
    Unchanged.clear();
    Friends.reserve(expected);
    Unchanged.reserve(expected);
    List.Reserve(expected);
}

void RefreshedFriends::Add(Interop::Contact& contact, bool takeUid) {
    Friend value(takeUid ? contact.TakeUid() : contact.GetUid(), FriendStatusOf(contact));
    Uid.clear();
    bool same = false;
    // A uid that cannot be converted finds no row, so its friend counts as changed.
    if (core::append_wide_as_utf8(value.Name, Uid)) {
        if (const auto known = Stored->find(std::string_view(Uid)); known != Stored->end()) {
            value.IsShown = known->second.IsShown;
            // The mark is tested before it is set: if a uid stored with status 1 is listed twice
            // with status 1, the first is unchanged and the second lands in Changed.
            same = !known->second.Listed && known->second.Status == value.Status;
            known->second.Listed = true;
        }
    }
    if (!Unreadable->empty()) {
        if (const auto why = Unreadable->find(value.Name); why != Unreadable->end()) {
            value.Unreadable = why->second;
        }
    }
    // Must come before the move below, which empties the value.
    List.Add(value);
    Unchanged.push_back(same);
    Friends.push_back(std::move(value));
}

// Pointers into Friends are taken only here, because growth past the reserved size in Add would
// invalidate them.
void RefreshedFriends::End() {
    for (std::size_t i = 0; i < Friends.size(); ++i) {
        if (!Unchanged[i]) {
            Changed.push_back(&Friends[i]);
        }
    }
    for (const auto& [name, row] : *Stored) {
        if (!row.Listed) {
            Former.push_back(core::utf8_to_wide(name));
        }
    }
}

}  // namespace Logic
