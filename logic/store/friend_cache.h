#pragma once
// The account's friends in insertion order, and a default entry (shown, status 0) that answers for
// any owner who is not a friend. Every operation, lookups included, takes the cache's recursive
// mutex, and Find hands out a copy taken under it, since the job threads change counts while the
// interface reads entries; callers change a PhotoCount through AddPhotoCount under the lock.
// An index by name keeps every lookup constant-time, so counting each photo of a sign-in does not
// walk the list; its keys are views of the entries' own names (an entry's name never changes while
// it is listed). Nothing here throws except for memory exhaustion.
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/keyed_hash.h"
#include "logic/model/friend.h"

namespace Logic {

class FriendCache {
public:
    FriendCache() = default;
    FriendCache(const FriendCache&) = delete;
    FriendCache& operator=(const FriendCache&) = delete;
    virtual ~FriendCache();

    // Appends a copy and returns true; for a name already present only its Status changes.
    virtual bool Add(const Friend& value);
    virtual bool Remove(const Friend& value);
    // The entry with that name takes all four members of the argument.
    virtual bool Update(const Friend& value);
    virtual void Clear();
    // Makes room for that many more entries at once, before a whole list is added one by one.
    void Reserve(std::size_t more);
    // Lists the other cache's entries in place of its own, at once; the other is left with the
    // entries this one had. A whole list is made apart (on any thread) and taken so.
    void Take(FriendCache& other);
    // Each named entry's PhotoCount becomes the count beside its name; other names are left.
    void SetPhotoCounts(const std::vector<std::pair<std::wstring, std::size_t>>& counts);
    virtual std::size_t GetCount() const;
    virtual void Dump() const;

    // A copy of the entry whose Name equals the login, else of DefaultEntry.
    Friend Find(const std::wstring& login) const;
    // Adds delta to the PhotoCount of Find(login) under the lock; returns the entry's IsShown.
    bool AddPhotoCount(const std::wstring& login, int delta);
    bool IsShown(const std::wstring& login) const;
    void CopyTo(std::vector<Friend>& out) const;
    // The names of the entries of that status, in the list's order, and of any entry named `also`.
    std::vector<std::wstring> NamesOf(int status, const std::wstring& also) const;
    // Copies of the entries whose photo list could not be read (Unreadable not empty).
    std::vector<Friend> CopyUnreadable() const;

private:
    std::list<Friend>::iterator Locate(const std::wstring& name);
    std::list<Friend>::const_iterator Locate(const std::wstring& name) const;

    mutable std::recursive_mutex Lock;
    std::list<Friend> Entries;
    core::TextMap<std::list<Friend>::iterator, std::wstring_view> Index;
    Friend DefaultEntry{std::wstring(), 0};
};

}  // namespace Logic
