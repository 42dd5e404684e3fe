#pragma once
// What the shared logic needs of the imaging layer and of the display, as two small interfaces
// that each program implements with its imaging layer and hands over at start-up (the wallpaper
// and the photo upload use them; tests give fakes or the real imaging). The slots are guarded by
// a mutex and hand out shared copies, so any thread may read them. Get* throws
// core::invalid_operation_exception when the program has installed nothing.
#include <memory>
#include <string>
#include <vector>

namespace Logic {

// Scales and saves picture files for the logic; failures thrown.
class IImageScaler {
public:
    virtual ~IImageScaler() = default;
    // Writes the source scaled by one factor to fit within width x height, keeping its aspect
    // ratio (made larger only when enlarging is allowed), with the encoder of the target's
    // extension. Failures throw core::invalid_operation_exception with the processor's text.
    virtual void ResizeAndSave(const std::wstring& source, const std::wstring& target, int width,
                               int height, bool enlarge) = 0;

    // One copy to write: its path and the box it must fit in.
    struct Target {
        std::wstring Path;
        int Width = 0;
        int Height = 0;
    };
    // Throws core::invalid_operation_exception with the processor's text when the file is not a
    // picture that decodes whole (a small decode where the format allows one).
    virtual void CheckPicture(const std::wstring& path) = 0;

    // Several copies of one source, in order; an implementation may decode the source once.
    virtual void ResizeAndSaveAll(const std::wstring& source, const std::vector<Target>& targets,
                                  bool enlarge) {
        for (const Target& target : targets) {
            ResizeAndSave(source, target.Path, target.Width, target.Height, enlarge);
        }
    }
};

// A screen's size in pixels.
struct ScreenSize {
    int Width = 0;
    int Height = 0;
};

// Tells the primary screen's size.
class IScreenInfo {
public:
    virtual ~IScreenInfo() = default;
    // The primary screen in pixels; a zero size when it cannot be told.
    virtual ScreenSize GetPrimaryScreenSize() = 0;
};

void SetImageScaler(std::shared_ptr<IImageScaler> scaler);
std::shared_ptr<IImageScaler> GetImageScaler();
// The installed scaler's CheckPicture; a program without one (some tests) checks nothing.
void CheckPictureIfAble(const std::wstring& path);
void SetScreenInfo(std::shared_ptr<IScreenInfo> screen);
std::shared_ptr<IScreenInfo> GetScreenInfo();

}  // namespace Logic
