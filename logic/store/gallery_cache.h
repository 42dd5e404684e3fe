#pragma once
// The account's galleries by glid, in glid order, held by shared pointer. Every operation, Find
// included, takes the cache's recursive mutex; Find hands out a shared reference, which stays
// usable after the entry leaves the cache. Nothing here throws except for memory exhaustion.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "logic/model/gallery.h"

namespace Logic {

class GalleryCache {
public:
    GalleryCache() = default;
    GalleryCache(const GalleryCache&) = delete;
    GalleryCache& operator=(const GalleryCache&) = delete;
    virtual ~GalleryCache();

    // False, and the stored object stays, when that glid is present.
    virtual bool Add(const std::shared_ptr<Gallery>& gallery);
    virtual bool Remove(const std::shared_ptr<Gallery>& gallery);
    virtual void Clear();
    virtual std::size_t GetCount() const;

    // The stored gallery, or an empty reference.
    std::shared_ptr<Gallery> Find(const std::wstring& id) const;
    void CopyTo(std::vector<std::shared_ptr<Gallery>>& out) const;

private:
    mutable std::recursive_mutex Lock;
    std::map<std::wstring, std::shared_ptr<Gallery>> Entries;
};

}  // namespace Logic
