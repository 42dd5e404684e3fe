#include "logic/slideshow/resources.h"

#include <map>
#include <mutex>

#include "engine/graphics/bitmap.h"

namespace Logic {

const ResourceEntry* FindResource(unsigned id, std::wstring_view type) {
    const int key = static_cast<int>(id & 0xFFFFu);
    for (const auto& entry : ResourceEntries()) {
        if (entry.Id == key && type == entry.Type) {
            return &entry;
        }
    }
    return nullptr;
}

std::shared_ptr<Engine::Graphics::Render::Bitmap> LoadBitmapResource(unsigned id,
                                                                     const std::wstring& type) {
    const auto* entry = FindResource(id, type);
    if (!entry) {
        return nullptr;
    }
    // Bitmaps are immutable: a resource in use is shared; one no scene shows any more (the
    // welcome picture while photos play) is let go.
    static std::mutex lock;
    static std::map<const ResourceEntry*, std::weak_ptr<Engine::Graphics::Render::Bitmap>> made;
    std::lock_guard<std::mutex> guard(lock);
    auto bitmap = made[entry].lock();
    if (!bitmap) {
        bitmap = Engine::Graphics::Render::Bitmap::FromData(entry->Bytes, entry->Size);
        made[entry] = bitmap;
    }
    return bitmap && !bitmap->IsNull() ? bitmap : nullptr;
}

}  // namespace Logic
