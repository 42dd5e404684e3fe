/*
 * Keeps shared galleries in a map keyed by their Id, taking one lock around each lookup and change
 * of the map. The lock covers the map alone: a gallery handed out is shared with its other
 * holders.
 */
#include "logic/store/gallery_cache.h"

namespace Logic {

GalleryCache::~GalleryCache() = default;

bool GalleryCache::Add(const std::shared_ptr<Gallery>& gallery) {
    if (!gallery) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // emplace leaves an existing entry alone, so a second gallery with the same Id is not stored.
    return Entries.emplace(gallery->Id, gallery).second;
}

bool GalleryCache::Remove(const std::shared_ptr<Gallery>& gallery) {
    if (!gallery) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // Matches by Id alone: another object with the same Id removes the stored one.
    return Entries.erase(gallery->Id) > 0;
}

void GalleryCache::Clear() {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    Entries.clear();
}

std::size_t GalleryCache::GetCount() const {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return Entries.size();
}

std::shared_ptr<Gallery> GalleryCache::Find(const std::wstring& id) const {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    const auto found = Entries.find(id);
    return found == Entries.end() ? nullptr : found->second;
}

void GalleryCache::CopyTo(std::vector<std::shared_ptr<Gallery>>& out) const {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    for (const auto& entry : Entries) {
        // Appends, so what the caller's vector already held stays in front.
        out.push_back(entry.second);
    }
}

}  // namespace Logic
