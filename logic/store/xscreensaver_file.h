#pragma once
// The screensaver's entry in the desktop screensaver daemon's per-user settings file
// (~/.xscreensaver): one line of its "programs:" list, found by the entry's label, the daemon's
// idle time ("timeout:") and its choice ("mode:" and "selected:", the index of the entry it runs).
// The text functions change only the lines they name and keep
// every other byte. The file functions read through a symbolic link and replace the link's
// target as a whole (a temporary file beside the target, renamed over it), so the link stays and
// a failure leaves the old content whole. Stateless; any thread. Failures give nothing or false
// and a log line, never an exception.
#include <filesystem>
#include <optional>
#include <string>

namespace Logic {

// The label of the entry in the daemon's list.
inline constexpr char XScreenSaverLabel[] = "\"Lumivale\"";

// The list line that runs the program in the root window, its path quoted for the shell when it
// holds other characters than letters, digits and "/._+-,:=@%". Nothing for an empty path or
// one with a backslash or a control character, which the settings file cannot carry.
std::optional<std::string> XScreenSaverLine(const std::string& program);
// True when the text lists the entry enabled (no "-" in front) and running this very program.
bool ListsXScreenSaverProgram(const std::string& text, const std::string& program);
// The text with the line as the only entry of ours: the first existing entry (disabled, or
// running another program) is replaced where it stands and further ones are dropped; without
// one, the line goes to the head of the list. Nothing when the text has no continued
// "programs:" line. Already the only entry: the text unchanged.
std::optional<std::string> AddXScreenSaverLine(const std::string& text, const std::string& line);
// The text without the entry's lines; the list stays well formed when the last one goes.
std::string RemoveXScreenSaverLine(const std::string& text);

// The idle time of the "timeout:" line in seconds ("H:MM:SS", "M:SS" or whole minutes); nothing
// when the text has no such line or its value is not a positive time.
std::optional<int> XScreenSaverTimeout(const std::string& text);
// The text with the idle time written as "H:MM:SS": the value of an existing "timeout:" line is
// replaced where it stands, otherwise a line goes in before the "programs:" line (or at the end).
std::string SetXScreenSaverTimeout(const std::string& text, int seconds);

// The value of a resource line ("mode:", "selected:"), without blanks around it; nothing when the
// text has no such line.
std::optional<std::string> XScreenSaverValue(const std::string& text, const char* resource);
// The text with the resource's value: an existing line's value is replaced where it stands,
// otherwise a line goes in before the "programs:" line (or at the end); no value: the line goes.
std::string SetXScreenSaverValue(const std::string& text, const char* resource,
                                 const std::optional<std::string>& value);
// Where our enabled entry stands among all entries of the programs list, counted from 0 as the
// daemon counts them (disabled ones too); nothing when the list has none.
std::optional<int> XScreenSaverEntryIndex(const std::string& text);
// The "selected:" value counted as if every entry of ours were taken out of the list (unchanged
// when it names an entry of ours or is no index); nothing without such a line.
std::optional<std::string> XScreenSaverSelectedWithoutOurs(const std::string& text);
// True when the daemon runs our entry alone: "mode: one" and "selected:" naming it.
bool XScreenSaverRunsOurs(const std::string& text);
// A settings file as the daemon starts one, with an empty programs list to add to.
std::string NewXScreenSaverFile();
// True when the daemon's program ("xscreensaver") is an executable on PATH.
bool XScreenSaverInstalled();

// $HOME/.xscreensaver.
std::filesystem::path XScreenSaverFile();
// The file's content, read through links; nothing when it (or a link's target) is absent or
// cannot be read.
std::optional<std::string> ReadXScreenSaverFile(const std::filesystem::path& file);
// Replaces the content of the file, or of the file its links lead to, keeping that file's mode.
// A file that is not there is made (mode 0600) when `create` is set.
bool WriteXScreenSaverFile(const std::filesystem::path& file, const std::string& text,
                           bool create = false);

}  // namespace Logic
