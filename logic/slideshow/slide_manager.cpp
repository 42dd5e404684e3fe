/*
 * Hands out slides, looking in the cache by stream id before building a new one; fallback slides
 * bypass the cache.
 */
#include "logic/slideshow/slide_manager.h"

#include "core/log/logger.h"
#include "logic/model/record_stream.h"

namespace Logic {

std::shared_ptr<Slide> SlideManager::GetSlide(const std::shared_ptr<RecordStream>& stream,
                                              bool photoFit, unsigned ownerBackgroundId,
                                              unsigned descriptionBackgroundId, unsigned logoId,
                                              unsigned resourceId) {
    // On a hit the cached slide is returned as it is, and the other arguments are not applied to
    // it. A null stream matches nothing.
    for (const auto& slide : Cache) {
        if (slide && stream && slide->GetStreamId() == stream->GetId()) {
            return slide;
        }
    }
    return std::make_shared<Slide>(stream, photoFit, ownerBackgroundId, descriptionBackgroundId,
                                   logoId, resourceId);
}

std::shared_ptr<Slide> SlideManager::CreateFallbackSlide(unsigned resourceId, std::wstring note) {
    return std::make_shared<Slide>(resourceId, std::move(note));
}

// Releases only the cache's references; a slide held elsewhere lives on.
void SlideManager::Clear() {
    Cache.clear();
    core::log::write(2, L"SlideManager::Clear: Slide Cache was cleared.");
}

}  // namespace Logic
