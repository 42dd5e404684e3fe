#pragma once
// What the screensaver program says about its own command line: the usage (modes and options)
// for "-h", "-help" or "-?", and the complaints about options it does not know (the program then
// ends with UsageExitCode before anything runs) or a command line that chooses no mode. Pure
// functions over the arguments; they never throw for any argument.
#include <string>
#include <vector>

namespace Saver {

struct Selection;

// The usage text, several lines, each ending in "\n".
std::string Usage();

// True when an argument asks for the usage ("-h", "-help", "-?", with one dash, two or "/").
bool AsksForHelp(int argc, const char* const* argv);

// The options (arguments after the program name that start with "-" or "/") the program does not
// know, as written.
std::vector<std::string> UnknownOptions(int argc, const char* const* argv);

// The exit code of a command line with an option the program does not know.
inline constexpr int UsageExitCode = 2;

// For standard error: a line naming each unknown option, then the usage. Empty when every option
// is known.
std::string UnknownOptionsComplaint(int argc, const char* const* argv);

// For standard error: when the daemon's "-window-id" is given a value that is not a window id,
// a line naming it followed by the usage (the program then ends with UsageExitCode). Empty
// otherwise.
std::string BadWindowIdComplaint(int argc, const char* const* argv);

// For standard error: for a command line that chooses no mode a line saying so followed by the
// usage. Empty when it chooses one.
std::string NoModeComplaint(int argc, const char* const* argv, const Selection& selection);

}  // namespace Saver
