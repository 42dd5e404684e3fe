#pragma once
// The process-wide maker of slides. Its cache is consulted by stream id but nothing adds to it,
// so every request builds a fresh slide that lives as long as its scene holds it. Used on the
// rendering thread only; unlocked. Nothing throws.
#include <deque>
#include <memory>

#include "core/singleton.h"
#include "logic/slideshow/slide.h"

namespace Logic {

class SlideManager : public core::singleton<SlideManager> {
public:
    std::shared_ptr<Slide> GetSlide(const std::shared_ptr<RecordStream>& stream, bool photoFit,
                                    unsigned ownerBackgroundId, unsigned descriptionBackgroundId,
                                    unsigned logoId, unsigned resourceId);
    // The fallback page, with the note under its picture.
    std::shared_ptr<Slide> CreateFallbackSlide(unsigned resourceId, std::wstring note = {});
    void Clear();

private:
    friend class core::singleton<SlideManager>;
    SlideManager() = default;

    std::deque<std::shared_ptr<Slide>> Cache;
};

}  // namespace Logic
