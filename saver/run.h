#pragma once
// The screensaver program's body: the terminate handler, the logger's line, the "debug" sink,
// the single-instance guard, the choice of the mode and its action (settings dialog, preview or
// full-screen window with its frame loop, install, uninstall). Exit codes: 0 for the password
// mode, no mode and a successful install or uninstall; -1 when another instance runs, install or
// uninstall fail, the time-out is not a whole number, the host window cannot be read, or the
// terminate handler ends the process; 1 or 2 from the settings dialog; the loop's code for the
// windows; 1 when the window cannot be made; 0 for the usage asked for. Main thread only.
#include <cstdint>
#include <optional>

namespace Saver {

struct Selection;

// Logs, tells a running client that the screensaver stopped, and ends the process with -1.
[[noreturn]] void term_func();
// The process entry (after main).
int RunScreenSaverProgram(int argc, char** argv);
// The mode's action; the application object exists already for the window modes.
int Run(int argc, char** argv);
// The window of the preview or full-screen mode with its loop; releaseOnStop: the lock file the
// stop signal gives back at once (under the daemon), or -1.
int DoRunScreenSaver(const Selection& selection, int releaseOnStop = -1);

}  // namespace Saver
