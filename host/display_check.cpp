#include "host/display_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace Client {
namespace {

constexpr char Lead[] = "There is no display to show its windows on: ";

// What a platform needs to show windows.
enum class Needs { X, Wayland, Nothing };

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

Needs NeedsOf(std::string_view platform) {
    // "name:option=value,..." names the platform before the colon.
    platform = platform.substr(0, platform.find(':'));
    if (platform == "xcb") {
        return Needs::X;
    }
    if (platform.starts_with("wayland")) {
        return Needs::Wayland;
    }
    // offscreen, minimal, eglfs, linuxfb, vnc and the rest draw without a display server; a name
    // Qt does not know is Qt's to refuse.
    return Needs::Nothing;
}

// The platform the command line chooses ("-platform NAME" or "--platform NAME"), and the X display
// it names ("-display NAME", which the X platform reads).
struct CommandLine {
    std::string Platform;
    bool NamesXDisplay = false;
};

CommandLine ReadCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    for (int i = 1; i + 1 < argc; ++i) {
        std::string_view arg = argv[i] != nullptr ? argv[i] : "";
        if (arg.starts_with("--")) {
            arg.remove_prefix(1);
        }
        if (arg == "-platform" && argv[i + 1] != nullptr) {
            line.Platform = argv[++i];
        } else if (arg == "-display" && argv[i + 1] != nullptr && *argv[i + 1] != '\0') {
            line.NamesXDisplay = true;
            ++i;
        }
    }
    return line;
}

bool IsSocket(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// The Wayland client library connects to WAYLAND_SOCKET, else WAYLAND_DISPLAY, else "wayland-0",
// a name taken in XDG_RUNTIME_DIR unless it is a path.
bool HasWaylandDisplay() {
    if (!Variable("WAYLAND_SOCKET").empty() || !Variable("WAYLAND_DISPLAY").empty()) {
        return true;
    }
    const std::string runtime = Variable("XDG_RUNTIME_DIR");
    return !runtime.empty() && IsSocket(runtime + "/wayland-0");
}

std::vector<std::string> Split(const std::string& list) {
    std::vector<std::string> names;
    std::string::size_type from = 0;
    while (from <= list.size()) {
        const auto end = std::min(list.find(';', from), list.size());
        if (end > from) {
            names.push_back(list.substr(from, end - from));
        }
        from = end + 1;
    }
    return names;
}

}  // namespace

std::string NoDisplayProblem(int argc, const char* const* argv) {
    const CommandLine line = ReadCommandLine(argc, argv);
    const bool x = line.NamesXDisplay || !Variable("DISPLAY").empty();
    const bool wayland = HasWaylandDisplay();
    const bool fromCommandLine = !line.Platform.empty();
    const std::string chosen = fromCommandLine ? line.Platform : Variable("QT_QPA_PLATFORM");
    if (chosen.empty()) {
        // The session's platform, X11 or Wayland.
        return x || wayland ? std::string()
                            : std::string(Lead) + "neither DISPLAY nor WAYLAND_DISPLAY is set.";
    }
    // The first platform of the list that can start is taken.
    std::vector<std::string> missing;
    const std::vector<std::string> names = Split(chosen);
    for (const std::string& name : names) {
        switch (NeedsOf(name)) {
            case Needs::Nothing:
                return {};
            case Needs::X:
                if (x) {
                    return {};
                }
                missing.emplace_back("DISPLAY");
                break;
            case Needs::Wayland:
                if (wayland) {
                    return {};
                }
                missing.emplace_back("WAYLAND_DISPLAY");
                break;
        }
    }
    std::sort(missing.begin(), missing.end());
    missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
    if (missing.empty()) {
        return {};
    }
    const std::string source = fromCommandLine ? "-platform" : "QT_QPA_PLATFORM";
    if (missing.size() == 1) {
        return std::string(Lead) + "the platform " + chosen + " (" + source + ") needs " +
               missing.front() + ", which is not set.";
    }
    // The two a list can need.
    return std::string(Lead) + "the platforms " + chosen + " (" + source + ") need " +
           missing.front() + " or " + missing.back() + ", and neither is set.";
}

std::string DisplayNotOpenedProblem() {
    std::string named;
    for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const std::string value = Variable(variable);
        if (!value.empty()) {
            named += (named.empty() ? " (" : ", ") + std::string(variable) + "=" + value;
        }
    }
    return std::string(Lead) + "the display could not be opened" +
           (named.empty() ? std::string() : named + ")") + ".";
}

}  // namespace Client
