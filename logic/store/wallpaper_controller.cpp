/*
 * Scales a photo into a freshly named copy and offers that copy to the desktop. Saving comes first
 * and throws on failure; applying then decides from the desktop's answer which files go: the
 * earlier copies when the new one was taken, the new one when it was not. An earlier copy is
 * therefore not deleted here before its replacement is in use.
 */
#include "logic/store/wallpaper_controller.h"

#include <filesystem>

#include "core/exceptions.h"
#include "core/log/logger.h"
#include "core/process.h"
#include "core/text.h"
#include "logic/store/app_folders.h"
#include "logic/store/app_registry.h"
#include "logic/store/image_services.h"
#include "logic/store/registry_names.h"

namespace Logic {

namespace {

constexpr wchar_t kTileWallpaper[] = L"TileWallpaper";
constexpr wchar_t kWallpaperStyle[] = L"WallpaperStyle";

// Removes the copies of earlier wallpapers; the current one stays.
void RemoveEarlierCopies(const std::filesystem::path& current) {
    const std::string prefix = core::wide_to_utf8(WallpaperController::WallpaperFilePrefix);
    std::error_code error;
    // A folder that cannot be opened gives an empty range here instead of an exception, so nothing
    // is removed then.
    for (const auto& entry : std::filesystem::directory_iterator(current.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && entry.path().filename() != current.filename()) {
            std::error_code ignored;
            std::filesystem::remove(entry.path(), ignored);
        }
    }
}

// Removes a copy the desktop did not take.
void RemoveCopy(const std::filesystem::path& copy) {
    std::error_code ignored;
    std::filesystem::remove(copy, ignored);
}

}  // namespace

WallpaperResult WallpaperController::SetWallpaper(const std::wstring& photo) {
    return ApplyWallpaper(SaveWallpaperFile(photo));
}

std::wstring WallpaperController::SaveWallpaperFile(const std::wstring& photo) {
    const ScreenSize screen = GetScreenInfo()->GetPrimaryScreenSize();
    // Checked before the folder is made and a name is chosen, so this failure leaves nothing
    // behind.
    if (screen.Width <= 0 || screen.Height <= 0) {
        throw core::invalid_operation_exception("The screen size is not available.");
    }
    const std::filesystem::path folder = core::to_path(Application::instance()->PicturesFolder);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::wstring name =
        std::wstring(WallpaperFilePrefix) + core::guid_to_string(core::create_guid()) + L".jpg";
    const std::wstring path = core::from_path(folder / core::to_path(name));
    try {
        GetImageScaler()->ResizeAndSave(photo, path, screen.Width, screen.Height, true);
    } catch (...) {
        RemoveCopy(core::to_path(path));  // a part written before the failure
        throw;
    }
    return path;
}

WallpaperResult WallpaperController::ApplyWallpaper(const std::wstring& path) {
    return ApplyWallpaper(path, DesktopSession::FromEnvironment());
}

// The path must name a copy made by SaveWallpaperFile, not the user's own photo: the file is
// deleted when the settings key cannot be opened or the desktop does not take it.
WallpaperResult WallpaperController::ApplyWallpaper(const std::wstring& path,
                                                    const DesktopSession& session) {
    const auto registry = AppRegistry::instance();
    // Created before it is opened, since a first run may have no such key yet.
    registry->CreateKey(Registry::DesktopKey);
    const auto key = registry->OpenKey(Registry::DesktopKey);
    const std::filesystem::path picture = core::to_path(path);
    if (!key) {
        RemoveCopy(picture);
        WallpaperResult result;
        result.Status = WallpaperStatus::Failed;
        result.Message = WallpaperFailedText;
        return result;
    }
    AppRegistry::WriteString(L"0", kTileWallpaper, *key);
    AppRegistry::WriteString(L"0", kWallpaperStyle, *key);
    WallpaperResult result = ApplyDesktopWallpaper(picture, session);
    // Any status but Applied counts as not taken: the new copy goes and the earlier ones stay for
    // the desktop to show.
    if (result.Status == WallpaperStatus::Applied) {
        RemoveEarlierCopies(picture);
    } else {
        RemoveCopy(picture);
    }
    core::log::write(result.Status == WallpaperStatus::Applied ? 4 : 2,
                     L"Wallpaper '" + path + L"': " + result.Message);
    return result;
}

}  // namespace Logic
