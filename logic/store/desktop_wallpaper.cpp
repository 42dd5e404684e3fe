// One table of desktop families and the commands that set each one's wallpaper. "{uri}" and
// "{path}" in a command stand for the picture's file URI and its path ("'{uri}'" for the URI as
// a quoted text value of gdbus); an optional command may
// fail (a key an older release lacks) without failing the change.
#include "logic/store/desktop_wallpaper.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "core/command.h"
#include "core/log/logger.h"
#include "core/text.h"

namespace Logic {

namespace {

// Arguments starts with the program's name, and its elements reach core::run_command as separate
// arguments, so spaces or quotes in a picture's path need no escaping. Placeholders stay unfilled
// here until Runner::Run.
struct Command {
    std::vector<std::string> Arguments;
    bool Optional = false;
};

// A row of the table. The order of the rows counts: ApplyDesktopWallpaper takes the first row that
// shares a name with the session and whose program is found.
struct Family {
    const char* Name;
    std::vector<std::string> Desktops;  // lower-case names of XDG_CURRENT_DESKTOP
    std::vector<Command> Commands;      // the first one names the program that must exist
};

Command GSettings(const char* schema, const char* key, const char* value, bool optional) {
    return {{"gsettings", "set", schema, key, value}, optional};
}

// Centred on black, as the stored desktop values (no tiling, style 0) describe it.
std::vector<Command> GSettingsFamily(const char* schema, const char* key, const char* value,
                                     bool dark) {
    // The required command must stay first: its program is the one looked up before the row is
    // chosen, and its failure ends the run before the optional styling commands.
    std::vector<Command> commands{GSettings(schema, key, value, false)};
    if (dark) {
        commands.push_back(GSettings(schema, "picture-uri-dark", value, true));
    }
    commands.push_back(GSettings(schema, "picture-options", "centered", true));
    commands.push_back(GSettings(schema, "primary-color", "#000000", true));
    return commands;
}

// Built on the first call and only read afterwards. Initialisation of a local static is
// thread-safe, so callers on several threads can share the table.
const std::vector<Family>& Families() {
    static const std::vector<Family> families{
        {"kde", {"kde", "plasma"}, {{{"plasma-apply-wallpaperimage", "{path}"}, false}}},
        {"cinnamon",
         {"x-cinnamon", "cinnamon"},
         GSettingsFamily("org.cinnamon.desktop.background", "picture-uri", "{uri}", false)},
        {"mate",
         {"mate"},
         GSettingsFamily("org.mate.background", "picture-filename", "{path}", false)},
        {"gnome",
         {"gnome", "unity", "budgie", "pantheon", "gnome-classic", "gnome-flashback", "cosmic"},
         GSettingsFamily("org.gnome.desktop.background", "picture-uri", "{uri}", true)},
    };
    return families;
}

// gdbus reads the arguments after the method name as GVariant text. That is why the texts carry
// their own single quotes inside the argument and the option values stand in angle brackets, which
// mark them as variants.
const std::vector<Command>& PortalCommands() {
    static const std::vector<Command> commands{
        {{"gdbus", "call", "--session", "--dest", "org.freedesktop.portal.Desktop", "--object-path",
          "/org/freedesktop/portal/desktop", "--method",
          "org.freedesktop.portal.Wallpaper.SetWallpaperURI", "''", "'{uri}'",
          "{'show-preview': <false>, 'set-on': <'background'>}"},
         false}};
    return commands;
}

// The ways in order of preference; the first one whose program is found is used. Each is a list of
// commands so that Runner::Run can take it like a family's.
const std::vector<std::vector<Command>>& BareXCommands() {
    static const std::vector<std::vector<Command>> ways{
        {{{"feh", "--bg-max", "{path}"}, false}},
        {{{"xwallpaper", "--maximize", "{path}"}, false}},
    };
    return ways;
}

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// byte above 0x7F can become as a plain char.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Splits the session's list into lower-case names that compare directly with the table:
// "ubuntu:GNOME" gives "ubuntu" and "gnome". Empty parts are dropped, so an unset variable gives
// no names and matches no row.
std::vector<std::string> DesktopNames(const std::string& current) {
    std::vector<std::string> names;
    std::stringstream stream(Lower(current));
    std::string name;
    while (std::getline(stream, name, ':')) {
        if (!name.empty()) {
            names.push_back(name);
        }
    }
    return names;
}

// The URI never holds a quote (FileUri encodes it), so "'{uri}'" is a well-formed text value.
std::string Fill(const std::string& argument, const std::string& uri, const std::string& path) {
    // A placeholder is replaced only when it is the whole argument; inside a longer argument it
    // would be passed on as it stands. The filled text is not scanned again, so a path that itself
    // contains "{uri}" stays intact.
    if (argument == "{uri}") {
        return uri;
    }
    if (argument == "'{uri}'") {
        return "'" + uri + "'";
    }
    return argument == "{path}" ? path : argument;
}

// Holds one picture's URI and path, worked out once, and runs whichever command list
// ApplyDesktopWallpaper picks for it.
class Runner {
public:
    Runner(const std::filesystem::path& picture, std::chrono::milliseconds timeout)
        : uri_(FileUri(picture)), path_(picture.string()), timeout_(timeout) {}

    // True when every required command succeeded; the first one's program must exist.
    bool Run(const std::vector<Command>& commands, const char* way) const {
        for (const Command& command : commands) {
            std::vector<std::string> arguments;
            for (const std::string& argument : command.Arguments) {
                arguments.push_back(Fill(argument, uri_, path_));
            }
            const core::command_result result = core::run_command(arguments, timeout_);
            // A failed optional command is passed over without a log line and the next one still
            // runs. A required failure stops the list, and the commands that ran before it are not
            // undone.
            if (!result.succeeded() && !command.Optional) {
                core::log::write(1, L"Wallpaper (" + core::utf8_to_wide(way) + L"): '" +
                                        core::utf8_to_wide(arguments.front()) + L"' " +
                                        (result.timed_out ? L"timed out" : L"failed") + L": " +
                                        core::utf8_to_wide(result.output));
                return false;
            }
        }
        return true;
    }

private:
    std::string uri_;
    std::string path_;
    std::chrono::milliseconds timeout_;
};

// Backend names the way tried for a failure too; the Status tells the two apart.
WallpaperResult Outcome(bool applied, const char* way) {
    WallpaperResult result;
    result.Status = applied ? WallpaperStatus::Applied : WallpaperStatus::Failed;
    result.Backend = core::utf8_to_wide(way);
    result.Message = applied ? WallpaperAppliedText : WallpaperFailedText;
    return result;
}

// XFCE keeps one picture per monitor and workspace: every "last-image" property is set, or the
// first monitor's when none exists yet.
bool RunXfce(const std::filesystem::path& picture, std::chrono::milliseconds timeout) {
    const core::command_result listing =
        core::run_command({"xfconf-query", "-c", "xfce4-desktop", "-l"}, timeout);
    if (!listing.succeeded()) {
        return false;
    }
    std::vector<std::string> properties;
    std::stringstream lines(listing.output);
    std::string line;
    const std::string suffix = "/last-image";
    while (std::getline(lines, line)) {
        // The length test comes first because it keeps front() off an empty line and the
        // subtraction from wrapping below zero. "/backdrop/screen0/monitor0/workspace0/last-image"
        // passes, while a property ending in "/image-style" does not.
        if (line.size() > suffix.size() && line.front() == '/' &&
            line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0) {
            properties.push_back(line);
        }
    }
    std::vector<std::string> extra;
    if (properties.empty()) {
        properties.emplace_back("/backdrop/screen0/monitor0/workspace0/last-image");
        // xfconf-query needs -n and a type to create a property that does not exist yet. Listed
        // properties are set without them.
        extra = {"-n", "-t", "string"};
    }
    // The first failure ends the loop, so properties set before it keep the new picture although
    // the result is false.
    for (const std::string& property : properties) {
        std::vector<std::string> arguments{"xfconf-query", "-c", "xfce4-desktop", "-p", property};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.insert(arguments.end(), {"-s", picture.string()});
        const core::command_result result = core::run_command(arguments, timeout);
        if (!result.succeeded()) {
            core::log::write(
                1, L"Wallpaper (xfce): xfconf-query failed: " + core::utf8_to_wide(result.output));
            return false;
        }
    }
    return true;
}

// std::getenv gives null for an unset variable, and a std::string must not be built from null.
// Unset and empty therefore look the same to the code that chooses the way.
std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

// The values fill DesktopSession by position, so their order must follow the order of its fields.
DesktopSession DesktopSession::FromEnvironment() {
    return {Variable("XDG_CURRENT_DESKTOP"), Variable("DISPLAY"), Variable("WAYLAND_DISPLAY"),
            Variable("DBUS_SESSION_BUS_ADDRESS")};
}

std::string FileUri(const std::filesystem::path& path) {
    static const char* const digits = "0123456789ABCDEF";
    std::string uri = "file://";
    // The bytes are taken as unsigned char so that the shift below gives an index from 0 to 15. A
    // space (0x20) becomes "%20", and a UTF-8 "é" (0xC3 0xA9) becomes "%C3%A9".
    for (const unsigned char c : std::filesystem::absolute(path).string()) {
        if (std::isalnum(c) != 0 || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += digits[c >> 4U];
            uri += digits[c & 0x0FU];
        }
    }
    return uri;
}

// Tries the ways from the most specific to the most general. Once a named desktop's program is
// found, its outcome is final: a failure there is returned and no general way is tried.
WallpaperResult ApplyDesktopWallpaper(const std::filesystem::path& picture,
                                      const DesktopSession& session,
                                      std::chrono::milliseconds timeout) {
    const Runner runner(picture, timeout);
    const std::vector<std::string> names = DesktopNames(session.CurrentDesktop);
    const auto named = [&names](const std::string& desktop) {
        return std::find(names.begin(), names.end(), desktop) != names.end();
    };

    // The session's own desktop first; a desktop whose tool is missing goes the general way.
    if (named("xfce") && core::find_program("xfconf-query")) {
        return Outcome(RunXfce(picture, timeout), "xfce");
    }
    for (const Family& family : Families()) {
        if (std::any_of(family.Desktops.begin(), family.Desktops.end(), named) &&
            core::find_program(family.Commands.front().Arguments.front())) {
            return Outcome(runner.Run(family.Commands, family.Name), family.Name);
        }
    }
    // Unlike a named desktop, a failed portal call is not returned: Run has logged it, and the X
    // programs below still get their chance.
    if (!session.SessionBus.empty() && core::find_program("gdbus") &&
        runner.Run(PortalCommands(), "portal")) {
        return Outcome(true, "portal");
    }
    // A Wayland session often sets DISPLAY as well, for its X compatibility server, whose root
    // window is not the visible desktop. So feh and xwallpaper are tried only when WAYLAND_DISPLAY
    // is empty.
    if (!session.Display.empty() && session.WaylandDisplay.empty()) {
        for (const auto& way : BareXCommands()) {
            const std::string& program = way.front().Arguments.front();
            if (core::find_program(program)) {
                return Outcome(runner.Run(way, program.c_str()), program.c_str());
            }
        }
    }
    // Status keeps its default, NotSupported, and Backend stays empty.
    WallpaperResult result;
    result.Message = WallpaperNotSupportedText;
    return result;
}

}  // namespace Logic
