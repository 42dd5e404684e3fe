/*
 * Keeps friends in a list and finds them through an index that maps a name to its list position.
 * The two containers must change together under the lock, because the index holds iterators and
 * name views into the list's nodes. Locate is the shared lookup and takes no lock itself; the
 * public methods that use it lock first. For a name that is not listed, Find, IsShown and
 * AddPhotoCount turn to DefaultEntry, while Remove, Update and SetPhotoCounts change nothing.
 */
#include "logic/store/friend_cache.h"

#include <iterator>

namespace Logic {

FriendCache::~FriendCache() = default;

// The end iterator means the name is not listed. The caller must hold Lock for as long as it uses
// the result.
std::list<Friend>::iterator FriendCache::Locate(const std::wstring& name) {
    const auto found = Index.find(name);
    return found == Index.end() ? Entries.end() : found->second;
}

std::list<Friend>::const_iterator FriendCache::Locate(const std::wstring& name) const {
    const auto found = Index.find(name);
    return found == Index.end() ? Entries.cend() : std::list<Friend>::const_iterator(found->second);
}

bool FriendCache::Add(const Friend& value) {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // The entry is made first, so that the index is keyed by its own name: one look-up in all.
    Entries.push_back(value);
    const auto last = std::prev(Entries.end());
    const auto [found, added] = Index.try_emplace(std::wstring_view(last->Name), last);
    // try_emplace leaves the index as it was for a name already present, so no key refers to the
    // new node and it can be dropped again.
    if (!added) {
        Entries.pop_back();
        found->second->Status = value.Status;
    }
    return added;
}

bool FriendCache::Remove(const Friend& value) {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    const auto found = Locate(value.Name);
    if (found == Entries.end()) {
        return false;
    }
    // The index goes first: its key views the name inside the entry, which erasing the list node
    // destroys.
    Index.erase(std::wstring_view(found->Name));
    Entries.erase(found);
    return true;
}

bool FriendCache::Update(const Friend& value) {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    const auto found = Locate(value.Name);
    if (found == Entries.end()) {
        return false;
    }
    // The name is the index's key and equals the argument's already: it stays as it is.
    found->Status = value.Status;
    found->PhotoCount = value.PhotoCount;
    found->IsShown = value.IsShown;
    found->Unreadable = value.Unreadable;
    return true;
}

// DefaultEntry lies outside both containers, so its PhotoCount survives this call, and Take as
// well.
void FriendCache::Clear() {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    Entries.clear();
    Index.clear();
}

void FriendCache::Reserve(std::size_t more) {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // Counted from the present size: with 200 entries listed and 50 more to come, room is made for
    // 250.
    Index.reserve(Index.size() + more);
}

void FriendCache::Take(FriendCache& other) {
    if (&other == this) {
        return;
    }
    // Both mutexes are taken with deadlock avoidance, so two threads that take from each other's
    // cache cannot block one another for good.
    std::scoped_lock guard(Lock, other.Lock);
    // Swapped lists and tables keep their nodes: each index still holds views of its own
    // entries' names.
    Entries.swap(other.Entries);
    Index.swap(other.Index);
}

void FriendCache::SetPhotoCounts(const std::vector<std::pair<std::wstring, std::size_t>>& counts) {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    for (const auto& [name, count] : counts) {
        if (const auto found = Locate(name); found != Entries.end()) {
            found->PhotoCount = static_cast<int>(count);
        }
    }
}

std::size_t FriendCache::GetCount() const {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return Entries.size();
}

void FriendCache::Dump() const {
    std::lock_guard<std::recursive_mutex> guard(Lock);
}

Friend FriendCache::Find(const std::wstring& login) const {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    const auto found = Locate(login);
    return found == Entries.cend() ? DefaultEntry : *found;
}

bool FriendCache::AddPhotoCount(const std::wstring& login, int delta) {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    const auto found = Locate(login);
    // A reference, not a copy, so the count changes in place. Photos of owners who are not listed
    // add up in DefaultEntry.
    Friend& entry = found == Entries.end() ? DefaultEntry : *found;
    entry.PhotoCount += delta;
    return entry.IsShown;
}

bool FriendCache::IsShown(const std::wstring& login) const {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    const auto found = Locate(login);
    return found == Entries.end() ? DefaultEntry.IsShown : found->IsShown;
}

// Appends to out; what it already holds stays in front.
void FriendCache::CopyTo(std::vector<Friend>& out) const {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    out.insert(out.end(), Entries.begin(), Entries.end());
}

std::vector<std::wstring> FriendCache::NamesOf(int status, const std::wstring& also) const {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    std::vector<std::wstring> out;
    for (const Friend& entry : Entries) {
        // One test for both conditions lists an entry once even when it meets both. If `also` is
        // not a listed name, it adds nothing.
        if (entry.Status == status || entry.Name == also) {
            out.push_back(entry.Name);
        }
    }
    return out;
}

std::vector<Friend> FriendCache::CopyUnreadable() const {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    std::vector<Friend> out;
    for (const Friend& entry : Entries) {
        if (!entry.Unreadable.empty()) {
            out.push_back(entry);
        }
    }
    return out;
}

}  // namespace Logic
