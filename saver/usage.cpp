/*
 * Checks the arguments by option name alone and builds the texts the program prints about them.
 * OptionName reduces an argument to its bare name, which AsksForHelp compares with the help names
 * and UnknownOptions looks up in KnownOptions. The complaint functions return an empty string when
 * there is nothing to say, and otherwise put their own text before the usage. They print nothing
 * and share no changing state, so their order is free, but NoModeComplaint needs a Selection made
 * beforehand.
 */
#include "saver/usage.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "saver/saver_mode.h"

namespace Saver {
namespace {

// Every option name the program reads, lower case, without its dash.
constexpr std::array<std::string_view, 15> KnownOptions{
    "a",     "c",    "p",         "l",      "s", "install", "uninstall", "timeout",
    "debug", "root", "window-id", "window", "h", "help",    "?"};

// An option's name: the argument without its leading dashes (or slash), up to a ":" or "=",
// lower case. Empty for an argument that is not an option (a value, a lone dash).
std::string OptionName(std::string_view arg) {
    if (arg.empty() || (arg.front() != '-' && arg.front() != '/')) {
        return {};
    }
    // For an argument of dashes alone the search gives npos, and the minimum with the size strips
    // it all, leaving an empty name. "--Window-ID=0x2A" becomes "Window-ID=0x2A" here, "Window-ID"
    // after the cut and "window-id" at the end.
    arg.remove_prefix(std::min(arg.find_first_not_of(arg.front() == '/' ? "/" : "-"), arg.size()));
    arg = arg.substr(0, arg.find_first_of(":="));
    std::string name(arg);
    // tolower accepts only unsigned char values and EOF, hence the unsigned char parameter for
    // bytes above 127.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

}  // namespace

// KnownOptions is a separate list: an option described here but missing there is still reported by
// UnknownOptions.
std::string Usage() {
    return "Usage: saver [MODE] [-debug]\n"
           "The Lumivale screensaver: the slideshow of the account the client used last.\n"
           "Modes:\n"
           "  -s                  full screen; closes on a key, a click or a mouse move\n"
           "  -p ID, -l ID        a preview inside window ID\n"
           "  -c[:ID]             the settings dialog (also with no option at all)\n"
           "  -a                  change the password (not supported: does nothing)\n"
           "  -install [-timeout:MINUTES]\n"
           "                      add the screensaver to the programs of ~/.xscreensaver\n"
           "                      (idle time in minutes, 1 when the file sets none)\n"
           "  -uninstall          take it out of ~/.xscreensaver again\n"
           "  -root               draw in the window in $XSCREENSAVER_WINDOW, else on the\n"
           "                      desktop's root window (as XScreenSaver starts it)\n"
           "  -window-id ID       draw in window ID (decimal or 0x...)\n"
           "  -window             draw in a window of its own\n"
           "Options:\n"
           "  -debug              write the log to standard error\n"
           "  -h, --help          print this help\n"
           "Options start with \"-\" or \"/\"; a value follows \":\", \"=\" or a blank; the\n"
           "daemon's options (-root, -window-id, -window) may have two dashes.\n";
}

bool AsksForHelp(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = OptionName(argv[i]);
        if (name == "h" || name == "help" || name == "?") {
            return true;
        }
    }
    return false;
}

std::vector<std::string> UnknownOptions(int argc, const char* const* argv) {
    std::vector<std::string> unknown;
    for (int i = 1; i < argc; ++i) {
        const std::string name = OptionName(argv[i]);
        // An empty name means a value, such as the ID after "-p", or a lone dash. "--Foo=1" is
        // looked up as "foo" but reported as typed.
        if (!name.empty() &&
            std::find(KnownOptions.begin(), KnownOptions.end(), name) == KnownOptions.end()) {
            unknown.emplace_back(argv[i]);
        }
    }
    return unknown;
}

std::string UnknownOptionsComplaint(int argc, const char* const* argv) {
    std::string text;
    for (const std::string& option : UnknownOptions(argc, argv)) {
        text += "saver: unknown option: " + option + "\n";
    }
    return text.empty() ? text : text + Usage();
}

std::string BadWindowIdComplaint(int argc, const char* const* argv) {
    const auto value = BadWindowIdValue(argc, argv);
    // An empty optional means a good id or no value at all, so "-window-id" without a value brings
    // no complaint here.
    return value ? "saver: -window-id needs a window's id (decimal or 0x...), not \"" + *value +
                       "\"\n" + Usage()
                 : std::string();
}

std::string NoModeComplaint(int argc, const char* const* argv, const Selection& selection) {
    if (selection.SelectedMode != Mode::None) {
        return {};
    }
    std::string line;
    for (int i = 1; i < argc; ++i) {
        line += (i > 1 ? " " : "") + std::string(argv[i]);
    }
    return "saver: \"" + line + "\" chooses no mode; nothing to do.\n" + Usage();
}

}  // namespace Saver
