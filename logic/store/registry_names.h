#pragma once
// The names of the keys and values that the programs keep in the settings store. Constant texts,
// available before the program starts its work.

namespace Logic::Registry {

// Keys.
inline constexpr wchar_t ProgramKey[] = L"Software\\Lumivale";
inline constexpr wchar_t RunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t DesktopKey[] = L"Control Panel\\Desktop";

// Values of the program key.
inline constexpr wchar_t PathValue[] = L"Path";
inline constexpr wchar_t RecentUserValue[] = L"RecentUser";
inline constexpr wchar_t SpecialBuildValue[] = L"SpecialBuild";
inline constexpr wchar_t VersionValue[] = L"Version";
inline constexpr wchar_t PreviousSaverValue[] = L"SCRNSAVE.EXE.PREV";
// The daemon's choice before ours ("mode:" and "selected:" of ~/.xscreensaver, the index counted
// without entries of ours; empty: the line was not there), and the text of a settings file made
// for us, removed again when it is found unchanged.
inline constexpr wchar_t PreviousSaverModeValue[] = L"XScreenSaver.mode.PREV";
inline constexpr wchar_t PreviousSaverSelectedValue[] = L"XScreenSaver.selected.PREV";
inline constexpr wchar_t MadeSaverFileValue[] = L"XScreenSaver.MADE";
inline constexpr wchar_t WindowPlacementValue[] = L"WindowPlacement";
inline constexpr wchar_t HideWhenMinimizedValue[] = L"HideWhenMinimized";
inline constexpr wchar_t FullscreenValue[] = L"Fullscreen";
inline constexpr wchar_t GuestLoginValue[] = L"GuestLogin";
inline constexpr wchar_t GuestPasswordValue[] = L"GuestPassword";
// The folder the user last picked photos from.
inline constexpr wchar_t PhotoFolderValue[] = L"PhotoFolder";

// The autostart value of the run key.
inline constexpr wchar_t AutoStartValue[] = L"Lumivale";

// Values of the desktop key.
inline constexpr wchar_t SaverValue[] = L"SCRNSAVE.EXE";
inline constexpr wchar_t SaverTimeoutValue[] = L"ScreenSaveTimeOut";

}  // namespace Logic::Registry
