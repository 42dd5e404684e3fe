#pragma once
// The screensaver's mode and how the command line selects it. SaverMode is written once by Run
// before any window exists and only read afterwards (main thread). SelectMode reads the options
// of the screensaver convention ("s", "p"/"l" with a window, "c", "a", "install" with
// "timeout", "uninstall") and the desktop screensaver daemon's ("-root", "-window-id ID",
// "-window", each also with two dashes); it only parses and logs, never throws, and reports a bad
// time-out in its result.
#include <cstdint>
#include <optional>
#include <string>

namespace Saver {

enum class Mode : int { None = 0, Password, Config, Preview, Saver, Install, Uninstall };

// The process-wide mode.
Mode GetSaverMode();
void SetSaverMode(Mode mode);

// Where the screensaver window goes.
enum class Host {
    Own,       // a window of its own (full screen, or an ordinary window under the daemon)
    Embedded,  // a child filling another program's window
};

struct Selection {
    Mode SelectedMode = Mode::None;
    Host WindowHost = Host::Own;
    // The parent (settings, preview) or host window; none: the foreground window, or for the
    // daemon's "-root" without $XSCREENSAVER_WINDOW the root window (0).
    std::optional<std::uint64_t> Window;
    // Started by the daemon: it owns the input, so the input rules stay off.
    bool UnderDaemon = false;
    // "-window": an ordinary window rather than full screen.
    bool Windowed = false;
    // Install: the idle time in minutes (TimeoutGiven: from the command line); BadTimeout holds
    // a value that is not one.
    unsigned TimeoutMinutes = 1;
    bool TimeoutGiven = false;
    std::optional<std::wstring> BadTimeout;
};

// A window id as written: decimal, or hexadecimal with "0x"; leading blanks skipped, reading
// stops at the first character that is not a digit. Nothing when no digit was read.
std::optional<std::uint64_t> ParseWindowId(const std::string& text);

// A window id given alone: the whole text (blanks around it allowed) is decimal digits, or
// hexadecimal ones after "0x", naming a window (1 to 0xFFFFFFFF). Nothing otherwise.
std::optional<std::uint64_t> ReadWholeWindowId(const std::string& text);

// The value given to the daemon's "-window-id" when it is not a window id (ReadWholeWindowId);
// nothing when it is one or no value was given.
std::optional<std::string> BadWindowIdValue(int argc, const char* const* argv);

// True when the arguments are the daemon's (its display modes' options); logs nothing.
bool IsDaemonCommandLine(int argc, const char* const* argv);

// The mode of the arguments after the program name (argv[0] is skipped); reads
// $XSCREENSAVER_WINDOW for "-root". Logs the option it took (severity 4).
Selection SelectMode(int argc, const char* const* argv);

}  // namespace Saver
