#pragma once
// The screensaver's entry in the desktop screensaver daemon's per-user settings file
// (~/.xscreensaver): install inserts one line at the head of its "programs:" list, uninstall
// removes exactly the lines that carry the entry's label; every other byte of the file is kept.
// An absent file is left absent (the daemon is not in use). Files are replaced through a
// temporary file in the same folder, so a failure leaves the old file whole. Any thread; the
// file functions report failure by false and a log line, never by throwing.
#include <filesystem>
#include <optional>
#include <string>

namespace Saver {

// The label of the entry in the daemon's list.
inline constexpr char XScreenSaverLabel[] = "\"Lumivale\"";

// The list line that runs the command (its path quoted when it holds blanks) in the root window.
std::string XScreenSaverLine(const std::string& program);
// The settings text with the line added at the head of the programs list; nothing when the text
// has no continued "programs:" line. Already present: the text unchanged.
std::optional<std::string> AddXScreenSaverLine(const std::string& text, const std::string& line);
// The settings text without the entry's lines.
std::string RemoveXScreenSaverLine(const std::string& text);

// ~/.xscreensaver.
std::filesystem::path XScreenSaverFile();
// True when the file is absent or now lists the program.
bool InstallXScreenSaver(const std::filesystem::path& file, const std::string& program);
// True when the file is absent or no longer lists the program.
bool UninstallXScreenSaver(const std::filesystem::path& file);

}  // namespace Saver
