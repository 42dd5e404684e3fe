#pragma once
// Points the desktop at a picture file the desktop's own way, chosen from the session: GNOME and
// its relatives through gsettings (light and dark picture), Cinnamon and MATE through their own
// schemas, KDE Plasma through plasma-apply-wallpaperimage, XFCE through xfconf-query; any other
// desktop through the desktop portal's wallpaper call (gdbus), then feh or xwallpaper on a bare X
// session. Every command runs without a shell and with a time-out (core::run_command), so tests
// put fake programs first on PATH. Stateless; safe from any thread; never throws except
// allocation failure: the outcome is the returned result.
#include <chrono>
#include <filesystem>
#include <string>

namespace Logic {

// The parts of the session environment that choose the way.
struct DesktopSession {
    std::string CurrentDesktop;  // XDG_CURRENT_DESKTOP: names separated by ':'
    std::string Display;         // DISPLAY
    std::string WaylandDisplay;  // WAYLAND_DISPLAY
    std::string SessionBus;      // DBUS_SESSION_BUS_ADDRESS

    static DesktopSession FromEnvironment();
};

enum class WallpaperStatus { Applied, Failed, NotSupported };

// The outcome of setting the wallpaper: status, the way taken, the user text.
struct WallpaperResult {
    WallpaperStatus Status = WallpaperStatus::NotSupported;
    std::wstring Backend;  // the way taken ("gnome", "kde", ...); empty when none applied
    std::wstring Message;  // what to tell the user
};

inline constexpr wchar_t WallpaperNotSupportedText[] =
    L"Setting the wallpaper is not supported on this desktop.";
inline constexpr wchar_t WallpaperFailedText[] = L"The desktop did not accept the new wallpaper.";
inline constexpr wchar_t WallpaperAppliedText[] = L"The wallpaper was changed.";

inline constexpr std::chrono::milliseconds WallpaperCommandTimeout{10000};

WallpaperResult ApplyDesktopWallpaper(const std::filesystem::path& picture,
                                      const DesktopSession& session,
                                      std::chrono::milliseconds timeout = WallpaperCommandTimeout);

// "file://" followed by the absolute path, every byte outside the unreserved set and "/"
// percent-encoded.
std::string FileUri(const std::filesystem::path& path);

}  // namespace Logic
