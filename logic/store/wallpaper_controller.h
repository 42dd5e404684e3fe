#pragma once
// Makes a photo the desktop wallpaper: writes a copy scaled to the primary screen into the
// program's pictures folder (under a new name each time, so a desktop that ignores an unchanged
// URI still reloads it), records the desktop values of the settings store (no tiling, style 0)
// and points the desktop at the copy (ApplyDesktopWallpaper). The object holds no state; the
// client calls it on its user-interface thread. SaveWallpaperFile passes the image processor's
// failures on (core::invalid_operation_exception); applying reports its outcome as a result.
#include <string>

#include "core/singleton.h"
#include "logic/store/desktop_wallpaper.h"

namespace Logic {

class WallpaperController : public core::singleton<WallpaperController> {
public:
    virtual ~WallpaperController() = default;

    // SaveWallpaperFile, then ApplyWallpaper on the file it wrote.
    WallpaperResult SetWallpaper(const std::wstring& photo);
    // Writes the scaled copy and returns its path; a copy whose writing failed is removed.
    std::wstring SaveWallpaperFile(const std::wstring& photo);
    // Sets the desktop values and the wallpaper of this session; once the desktop took the new
    // file, earlier copies are removed; a file it did not take is removed itself.
    WallpaperResult ApplyWallpaper(const std::wstring& path);
    WallpaperResult ApplyWallpaper(const std::wstring& path, const DesktopSession& session);

    // Copies are named WallpaperFilePrefix + a new GUID + ".jpg".
    static constexpr wchar_t WallpaperFilePrefix[] = L"LumivaleWallpaper-";
};

}  // namespace Logic
