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

bool RefreshedFriends::Make(const Interop::ContactRequest::Collection& contacts, bool takeUids,
                            StoredFriends& stored, const core::TextMap<std::wstring>& unreadable,
                            const std::atomic<bool>* stop) {
    for (auto& [uid, row] : stored) {
        row.Listed = false;
    }
    Friends.clear();
    Changed.clear();
    Former.clear();
    List.Clear();
    Friends.reserve(contacts.size());
    // Whether each friend's stored row, as read, already says what the list says.
    std::vector<bool> unchanged;
    unchanged.reserve(contacts.size());
    // Each uid as the store keeps it, in one buffer reused for every contact.
    std::string uid;
    for (const auto& contact : contacts) {
        if (stop != nullptr && Friends.size() % 1024 == 0 && stop->load()) {
            return false;
        }
        Friend value(takeUids ? contact->TakeUid() : contact->GetUid(), FriendStatusOf(*contact));
        uid.clear();
        bool same = false;
        if (core::append_wide_as_utf8(value.Name, uid)) {
            if (const auto known = stored.find(std::string_view(uid)); known != stored.end()) {
                value.IsShown = known->second.IsShown;
                same = !known->second.Listed && known->second.Status == value.Status;
                known->second.Listed = true;
            }
        }
        unchanged.push_back(same);
        if (!unreadable.empty()) {
            if (const auto why = unreadable.find(value.Name); why != unreadable.end()) {
                value.Unreadable = why->second;
            }
        }
        Friends.push_back(std::move(value));
    }
    List.Reserve(Friends.size());
    for (std::size_t i = 0; i < Friends.size(); ++i) {
        if (stop != nullptr && i % 1024 == 0 && stop->load()) {
            return false;
        }
        if (!unchanged[i]) {
            Changed.push_back(&Friends[i]);
        }
        List.Add(Friends[i]);
    }
    for (const auto& [name, row] : stored) {
        if (!row.Listed) {
            Former.push_back(core::utf8_to_wide(name));
        }
    }
    return true;
}

}  // namespace Logic
