/*
 * Holds the process's image scaler and screen information in two slots behind one mutex. The
 * setters replace a slot, and the getters copy its pointer out under the lock, so an object being
 * used survives a later replacement.
 */
#include "logic/store/image_services.h"

#include <mutex>

#include "core/exceptions.h"

namespace Logic {

namespace {

struct Slots {
    std::mutex lock;
    std::shared_ptr<IImageScaler> scaler;
    std::shared_ptr<IScreenInfo> screen;
};

Slots& GetSlots() {
    // Built on the first call, so setters work even during static initialisation.
    static Slots slots;
    return slots;
}

}  // namespace

void SetImageScaler(std::shared_ptr<IImageScaler> scaler) {
    std::lock_guard<std::mutex> guard(GetSlots().lock);
    GetSlots().scaler = std::move(scaler);
}

std::shared_ptr<IImageScaler> GetImageScaler() {
    std::lock_guard<std::mutex> guard(GetSlots().lock);
    if (!GetSlots().scaler) {
        throw core::invalid_operation_exception("No image processor is available.");
    }
    return GetSlots().scaler;
}

void CheckPictureIfAble(const std::wstring& path) {
    std::shared_ptr<IImageScaler> scaler;
    {
        // The pointer is copied in its own scope so that the lock is free again before
        // CheckPicture, which may take long or call back into these functions.
        std::lock_guard<std::mutex> guard(GetSlots().lock);
        scaler = GetSlots().scaler;
    }
    if (scaler) {
        scaler->CheckPicture(path);
    }
}

void SetScreenInfo(std::shared_ptr<IScreenInfo> screen) {
    std::lock_guard<std::mutex> guard(GetSlots().lock);
    GetSlots().screen = std::move(screen);
}

std::shared_ptr<IScreenInfo> GetScreenInfo() {
    std::lock_guard<std::mutex> guard(GetSlots().lock);
    if (!GetSlots().screen) {
        throw core::invalid_operation_exception("The screen size is not available.");
    }
    return GetSlots().screen;
}

}  // namespace Logic
