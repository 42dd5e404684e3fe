#pragma once
// What a contacts refresh makes of the service's contact list and the stored friends before any of
// it is kept: the friends in the list's order, each with its stored shown choice and why its photo
// list could not be read where that is known; the ones whose stored row says another status; the
// stored friends the list no longer names; and a friend list of them all for the account to take
// at once. Made on one thread (the job thread, or a helper of it for the kept list). Throws only
// for memory exhaustion.
#include <string>
#include <vector>

#include "core/keyed_hash.h"
#include "interop/contact_request.h"
#include "logic/model/friend.h"
#include "logic/store/friend_cache.h"

namespace Logic {

// The friend status of a contact's state (0 for one the service did not name).
int FriendStatusOf(const Interop::Contact& contact);

// A stored friend's row as a refresh reads it, keyed by its uid as the store keeps it (UTF-8).
struct StoredFriend {
    int Status = 0;
    bool IsShown = true;
    bool Listed = false;  // named by the list made last
};
using StoredFriends = core::TextMap<StoredFriend, std::string>;

class RefreshedFriends {
public:
    // Makes everything below from the contacts (their uids moved out when `takeUids`), marking the
    // stored friends the list names (every mark is cleared first).
    void Make(const Interop::ContactRequest::Collection& contacts, bool takeUids,
              StoredFriends& stored, const core::TextMap<std::wstring>& unreadable);

    // The same in steps, as the contacts come: Begin clears every mark, Add takes the list's next
    // contact, End finds the changed and the former friends. The stored friends and the reasons
    // must outlive the making.
    void Begin(StoredFriends& stored, const core::TextMap<std::wstring>& unreadable,
               std::size_t expected);
    void Add(Interop::Contact& contact, bool takeUid);
    void End();

    std::vector<Friend> Friends;
    // Those of Friends whose stored row, as read, says another status or is missing.
    std::vector<const Friend*> Changed;
    // The stored friends the list does not name.
    std::vector<std::wstring> Former;
    // Every friend, as the account's friend list will list them.
    FriendCache List;

private:
    StoredFriends* Stored = nullptr;
    const core::TextMap<std::wstring>* Unreadable = nullptr;
    // Whether each friend's stored row, as read, already says what the list says.
    std::vector<bool> Unchanged;
    // Each uid as the store keeps it, in one buffer reused for every contact.
    std::string Uid;
};

}  // namespace Logic
