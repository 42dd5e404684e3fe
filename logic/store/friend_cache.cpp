#include "logic/store/friend_cache.h"

#include <iterator>

namespace Logic {

FriendCache::~FriendCache() = default;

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
    const auto found = Locate(value.Name);
    if (found != Entries.end()) {
        found->Status = value.Status;
        return false;
    }
    Entries.push_back(value);
    Index.emplace(value.Name, std::prev(Entries.end()));
    return true;
}

bool FriendCache::Remove(const Friend& value) {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    const auto found = Locate(value.Name);
    if (found == Entries.end()) {
        return false;
    }
    Index.erase(found->Name);
    Entries.erase(found);
    return true;
}

bool FriendCache::Update(const Friend& value) {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    const auto found = Locate(value.Name);
    if (found == Entries.end()) {
        return false;
    }
    // The name is the key that found the entry, so the index stays right.
    *found = value;
    return true;
}

void FriendCache::Clear() {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    Entries.clear();
    Index.clear();
}

void FriendCache::Reserve(std::size_t more) {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    Index.reserve(Index.size() + more);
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
    Friend& entry = found == Entries.end() ? DefaultEntry : *found;
    entry.PhotoCount += delta;
    return entry.IsShown;
}

bool FriendCache::IsShown(const std::wstring& login) const {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    const auto found = Locate(login);
    return found == Entries.end() ? DefaultEntry.IsShown : found->IsShown;
}

void FriendCache::CopyTo(std::vector<Friend>& out) const {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    out.insert(out.end(), Entries.begin(), Entries.end());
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
