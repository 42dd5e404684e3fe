#pragma once
// Whether a program that shows windows has a display to show them on, told before its
// application object is made: Qt ends a process whose platform cannot open its display with an
// abort, after its own lines, so each program checks first and ends with its own sentence and 1.
// The platform is the one Qt takes: `-platform NAME` on the command line, else QT_QPA_PLATFORM
// (a list separated by ";" is tried in turn; options after ":" are the platform's), else the
// session's (X11 or Wayland). xcb needs DISPLAY; a Wayland platform needs WAYLAND_SOCKET,
// WAYLAND_DISPLAY or the default socket "wayland-0" in XDG_RUNTIME_DIR; offscreen, minimal and
// the others Qt knows draw without one; a name Qt does not know is left for Qt to refuse. A
// display that is named but cannot be opened is found only as Qt opens it (GuardedApplication).
// Reads the environment only; any thread.
#include <string>

namespace Client {

// Why the program has no display to show its windows on, in a sentence ("There is no display
// ..."); empty when it has one, or its platform needs none.
std::string NoDisplayProblem(int argc, const char* const* argv);

// The sentence of a display that is named but could not be opened, with the variables that name
// it.
std::string DisplayNotOpenedProblem();

}  // namespace Client
