/*
 * Keeps one process-wide pointer; the release store pairs with the acquire load, so a thread that
 * sees the pointer also sees the finished object behind it.
 */
#include "engine/graphics/imaging/other_formats.h"

#include <atomic>

namespace Engine::Graphics::Imaging {

namespace {

std::atomic<const OtherFormats*>& Registered() {
    // Local to the function, so it is ready whenever another file's static initialiser registers.
    static std::atomic<const OtherFormats*> formats{nullptr};
    return formats;
}

}  // namespace

const OtherFormats* GetOtherFormats() {
    return Registered().load(std::memory_order_acquire);
}

void RegisterOtherFormats(const OtherFormats* formats) {
    Registered().store(formats, std::memory_order_release);
}

}  // namespace Engine::Graphics::Imaging
