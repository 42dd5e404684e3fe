/*
 * Turns the command line into a Selection, and holds the mode the process runs in. The daemon's
 * own options are read straight from argv and win; only when none is there are the ordinary
 * options looked up in a table of modes. Window ids have two readers: a lenient one that fills the
 * Selection, and a strict one that finds the daemon ids to refuse. SelectMode only returns its
 * choice; the caller stores it with SetSaverMode before code that reads GetSaverMode runs.
 */
#include "saver/saver_mode.h"

#include <array>
#include <cstdlib>
#include <cwctype>
#include <string_view>
#include <utility>

#include "core/command_line.h"
#include "core/log/logger.h"
#include "core/text.h"

namespace Saver {
namespace {

// One slot for the whole process, reached by both the getter and the setter; it reads None until
// SetSaverMode is called. No lock guards the value.
Mode& ModeSlot() {
    static Mode mode = Mode::None;
    return mode;
}

// The screensaver convention's options and the mode each selects.
constexpr std::array<std::pair<std::wstring_view, Mode>, 7> ModeOptions{{
    {L"a", Mode::Password},
    {L"c", Mode::Config},
    {L"p", Mode::Preview},
    {L"l", Mode::Preview},
    {L"s", Mode::Saver},
    {L"install", Mode::Install},
    {L"uninstall", Mode::Uninstall},
}};

// Takes a copy, so the caller's option name keeps its case for the log.
std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) {
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    }
    return text;
}

// The table holds lower-case names and the match is exact, so "S" selects Saver but "sa" selects
// nothing.
std::optional<Mode> ModeOf(const std::wstring& name) {
    const std::wstring lower = Lower(name);
    for (const auto& [option, mode] : ModeOptions) {
        if (lower == option) {
            return mode;
        }
    }
    return std::nullopt;
}

// A whole number of minutes: digits only, at least one, within unsigned.
std::optional<unsigned> ParseMinutes(const std::wstring& text) {
    // Nine digits at most keep the sum below from overflowing: 999999999 still fits a 32-bit
    // unsigned.
    if (text.empty() || text.size() > 9) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c - L'0');
    }
    return value;
}

// A daemon option as the daemon writes it: with one dash or two ("-root", "--root").
bool IsDaemonOption(std::string_view arg, std::string_view name) {
    // Drops one dash of two, so "--root" becomes "-root" and one comparison serves both spellings;
    // "---root" still has a dash too many and fails on length. Case counts here, unlike in ModeOf.
    if (arg.rfind("--", 0) == 0) {
        arg.remove_prefix(1);
    }
    return arg.size() == name.size() + 1 && arg.front() == '-' && arg.substr(1) == name;
}

// The daemon's own options, written as separate arguments (the word after "-window-id" is its
// value, whatever it is).
struct DaemonOptions {
    bool Root = false;
    bool Windowed = false;
    const char* WindowId = nullptr;
};

DaemonOptions ReadDaemonOptions(int argc, const char* const* argv) {
    DaemonOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (IsDaemonOption(arg, "root")) {
            options.Root = true;
        } else if (IsDaemonOption(arg, "window-id") && i + 1 < argc) {
            options.WindowId = argv[++i];
        } else if (IsDaemonOption(arg, "window")) {
            options.Windowed = true;
        }
    }
    return options;
}

// The daemon's options; the name of the one taken, or null when there is none. A window id wins
// over the root window (the settings tool's preview passes both), and either over "window".
const wchar_t* SelectDaemonMode(int argc, const char* const* argv, Selection& selection) {
    const DaemonOptions options = ReadDaemonOptions(argc, argv);
    const wchar_t* key = nullptr;
    if (options.WindowId != nullptr) {
        key = L"window-id";
        selection.Window = ParseWindowId(options.WindowId).value_or(0);
        selection.WindowHost = Host::Embedded;
    } else if (options.Root) {
        key = L"root";
        const char* target = std::getenv("XSCREENSAVER_WINDOW");
        // An unset variable, or one that does not start with a number, gives 0, which
        // HostWindow::Open takes as the root window.
        selection.Window = ParseWindowId(target != nullptr ? target : "").value_or(0);
        selection.WindowHost = Host::Embedded;
    } else if (options.Windowed) {
        key = L"window";
        selection.Windowed = true;
    } else {
        // Selection is still untouched here, so SelectMode can go on filling the same object.
        return nullptr;
    }
    selection.SelectedMode = Mode::Saver;
    // Makes Run hand the lock's descriptor to the stop signal, and DoRunScreenSaver leave its
    // input rules off.
    selection.UnderDaemon = true;
    return key;
}

}  // namespace

Mode GetSaverMode() {
    return ModeSlot();
}

void SetSaverMode(Mode mode) {
    ModeSlot() = mode;
}

// Reads the number at the start of the text and ignores what follows: "12ab" gives 12, "0x1F"
// gives 31. Nothing comes back when no digit was read, as for "0x" or "-5".
std::optional<std::uint64_t> ParseWindowId(const std::string& text) {
    std::size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos) {
        return std::nullopt;
    }
    int base = 10;
    if (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0) {
        base = 16;
        i += 2;
    }
    std::uint64_t value = 0;
    bool any = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        // Tests for overflow before multiplying. With 1844674407370955161 read and a 6 next, the
        // limit is 1844674407370955160, so reading stops and the value so far is returned; a 5
        // would still fit. The negative digit must be tested first, before its cast to unsigned.
        if (digit < 0 || value > (UINT64_MAX - static_cast<unsigned>(digit)) / base) {
            break;
        }
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        any = true;
    }
    return any ? std::optional<std::uint64_t>(value) : std::nullopt;
}

// Accepts only a text that is an id from end to end, blanks around it aside, where ParseWindowId
// would take a leading part.
std::optional<std::uint64_t> ReadWholeWindowId(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::nullopt;
    }
    std::string_view digits(text);
    digits = digits.substr(first, digits.find_last_not_of(" \t") + 1 - first);
    std::string_view allowed = "0123456789";
    // A bare "0x" keeps its prefix and is then refused, since x is no decimal digit.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        allowed = "0123456789abcdefABCDEF";
    }
    // Ten digits are past any window id in either base, and short of what the reading holds.
    if (digits.empty() || digits.size() > 10 ||
        digits.find_first_not_of(allowed) != std::string_view::npos) {
        return std::nullopt;
    }
    const auto value = ParseWindowId(text);
    // Zero is refused because it would mean the root window; the upper bound is the 32 bits that
    // HostWindow keeps an id in.
    if (!value || *value == 0 || *value > 0xFFFFFFFFu) {
        return std::nullopt;
    }
    return value;
}

// Gives back the offending text itself; nothing means that the id is good or that none was given.
std::optional<std::string> BadWindowIdValue(int argc, const char* const* argv) {
    const char* value = ReadDaemonOptions(argc, argv).WindowId;
    if (value == nullptr || ReadWholeWindowId(value)) {
        return std::nullopt;
    }
    return std::string(value);
}

// Asks through the same selection that SelectMode uses, so both agree on what counts as the
// daemon; the filled Selection is thrown away.
bool IsDaemonCommandLine(int argc, const char* const* argv) {
    Selection unused;
    return SelectDaemonMode(argc, argv, unused) != nullptr;
}

Selection SelectMode(int argc, const char* const* argv) {
    Selection selection;
    if (const wchar_t* key = SelectDaemonMode(argc, argv, selection)) {
        core::log::write(4, std::wstring(L"Run: Command Line: [key: '") + key + L"' value: '" +
                                (selection.Window ? std::to_wstring(*selection.Window) : L"") +
                                L"'].");
        return selection;
    }
    const core::command_line options(argc, argv);
    if (options.options().empty()) {
        selection.SelectedMode = Mode::Config;
        return selection;
    }
    // The first option in name order that names a mode ("-s -debug" runs full screen); without
    // one, the first option of all, which selects nothing.
    const std::pair<const std::wstring, std::wstring>* chosen = &options.first_option();
    // Name order decides, not the order typed: "-s -c" opens the settings, as c sorts before s.
    for (const auto& option : options.options()) {
        if (ModeOf(option.first)) {
            chosen = &option;
            break;
        }
    }
    core::log::write(
        4, L"Run: Command Line: [key: '" + chosen->first + L"' value: '" + chosen->second + L"'].");
    selection.SelectedMode = ModeOf(chosen->first).value_or(Mode::None);
    switch (selection.SelectedMode) {
        case Mode::Password:
        case Mode::Config:
        case Mode::Preview:
            // Without a value Window stays unset, and DoRunScreenSaver then ends a preview with
            // -1.
            if (!chosen->second.empty()) {
                selection.Window = ParseWindowId(core::wide_to_utf8(chosen->second)).value_or(0);
            }
            selection.WindowHost =
                selection.SelectedMode == Mode::Preview ? Host::Embedded : Host::Own;
            break;
        case Mode::Install:
            if (options.has(L"timeout")) {
                const std::wstring& text = options.get_value(L"timeout");
                if (const auto minutes = ParseMinutes(text)) {
                    selection.TimeoutMinutes = *minutes;
                    selection.TimeoutGiven = true;
                } else {
                    // Keeps the text as typed, for Install to log before it returns -1 without
                    // registering anything.
                    selection.BadTimeout = text;
                }
            }
            break;
        default:
            break;
    }
    return selection;
}

}  // namespace Saver
