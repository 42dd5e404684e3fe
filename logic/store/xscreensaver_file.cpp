/*
 * Reads and edits the user's .xscreensaver file so that the daemon lists, times and selects this
 * program. The editing functions take the whole text and return a new one; only the read and write
 * functions at the end touch the file, so a caller reads once, chains its edits and writes the
 * result. The programs list is one value spread over many lines: a last "\" continues it on the
 * next line, while the two characters "\n" inside it end an entry. The edits work line by line and
 * must keep that chain of continuations whole.
 */
#include "logic/store/xscreensaver_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/exceptions.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "logic/store/private_file.h"

namespace Logic {
namespace {

constexpr char ProgramsResource[] = "programs:";
constexpr char TimeoutResource[] = "timeout:";
constexpr char ModeResource[] = "mode:";
constexpr char SelectedResource[] = "selected:";
// A time the daemon reads: at most 99999 hours.
constexpr int LongestTimeout = 99999 * 3600;

// Lines with their line ends, so joining them gives the text back byte for byte.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // The last line may lack a line end and then runs to the end of the text; an empty text
        // gives no lines.
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, next - start));
        start = next;
    }
    return lines;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
    }
    return text;
}

// The length of the line without its end and trailing blanks.
std::size_t ContentLength(const std::string& line) {
    std::size_t length = line.size();
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r' ||
                          line[length - 1] == ' ' || line[length - 1] == '\t')) {
        --length;
    }
    return length;
}

// A line whose value goes on in the next line (a last "\").
bool IsContinued(const std::string& line) {
    const std::size_t length = ContentLength(line);
    // Blanks after the "\" do not matter here, because the content length leaves them out.
    return length > 0 && line[length - 1] == '\\';
}

std::string WithoutContinuation(const std::string& line) {
    std::string result = line;
    if (IsContinued(line)) {
        // Only the "\" goes; the blanks and the line end after it stay, so the line remains a line
        // when joined.
        result.erase(ContentLength(line) - 1, 1);
    }
    return result;
}

// Where the resource's value starts when the line sets it, else npos.
std::size_t ValueOf(const std::string& line, const char* resource) {
    const std::size_t first = line.find_first_not_of(" \t");
    const std::size_t length = std::char_traits<char>::length(resource);
    // The resource text includes its colon and must be the first thing on the line after blanks,
    // so "timeout:" does not match inside a longer name that ends the same way.
    if (first == std::string::npos || line.compare(first, length, resource) != 0) {
        return std::string::npos;
    }
    const std::size_t value = line.find_first_not_of(" \t", first + length);
    // For "timeout:\t0:10:00" this is 9, the place of the first "0". With no value it is the place
    // of the line end, which can lie past ContentLength; callers that cut the value out have to
    // allow for that.
    return value == std::string::npos ? line.size() : value;
}

bool StartsList(const std::string& line) {
    // A programs line without a continuation does not count: a line added below it would lie
    // outside the list.
    return ValueOf(line, ProgramsResource) != std::string::npos && IsContinued(line);
}

// Where the entry's label starts when the line is an entry of ours (disabled or not), else npos.
std::size_t LabelOf(const std::string& line) {
    // A disabled entry has a "-" before its label, so the search skips dashes along with blanks.
    const std::size_t first = line.find_first_not_of(" \t-");
    const std::size_t length = std::char_traits<char>::length(XScreenSaverLabel);
    return first != std::string::npos && line.compare(first, length, XScreenSaverLabel) == 0
               ? first
               : std::string::npos;
}

bool IsEntry(const std::string& line) {
    return LabelOf(line) != std::string::npos;
}

// The command that runs the program, as a shell reads it: plain when every character is safe,
// else in single quotes. Nothing for a path the settings file cannot carry.
std::optional<std::string> Command(const std::string& program) {
    if (program.empty()) {
        return std::nullopt;
    }
    bool plain = true;
    for (const char c : program) {
        const auto byte = static_cast<unsigned char>(c);
        // A control character or a "\" could be taken for a line end, a continuation or the end of
        // an entry, and quoting for the shell would not prevent that.
        if (byte < 0x20 || byte == 0x7F || c == '\\') {
            return std::nullopt;
        }
        const bool safe =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            std::string_view("/._+-,:=@%").find(c) != std::string_view::npos || byte >= 0x80;
        plain = plain && safe;
    }
    if (plain) {
        return program;
    }
    std::string quoted = "'";
    for (const char c : program) {
        // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped
        // quote added and the quoting opened again: it's becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// The lines without the entries of ours, except the one at keep; when a dropped entry ended the
// list, the line before it ends the list now.
std::string DropEntries(const std::vector<std::string>& lines, std::size_t keep) {
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == keep || !IsEntry(lines[i])) {
            kept.push_back(lines[i]);
        } else if (!IsContinued(lines[i]) && !kept.empty()) {
            // The dropped entry had no "\", so it ended the list. If the line before it kept its
            // own "\", whatever follows the list would be read as part of it.
            kept.back() = WithoutContinuation(kept.back());
        }
    }
    return Join(kept);
}

std::optional<int> ParseTime(const std::string& value) {
    std::vector<int> parts(1, 0);
    for (const char c : value) {
        if (c == ':') {
            parts.push_back(0);
        } else if (c >= '0' && c <= '9' && parts.back() < 1000000) {
            parts.back() = parts.back() * 10 + (c - '0');
        } else {
            return std::nullopt;
        }
    }
    long long seconds = 0;
    if (parts.size() == 1) {
        // A lone number means minutes: "10" is 600 seconds, while "1:30" is 90 seconds and
        // "0:10:00" is 600 again. The long long factors matter because 9999999 hours in seconds
        // would not fit an int.
        seconds = parts[0] * 60LL;
    } else if (parts.size() == 2) {
        seconds = parts[0] * 60LL + parts[1];
    } else if (parts.size() == 3) {
        seconds = parts[0] * 3600LL + parts[1] * 60LL + parts[2];
    } else {
        return std::nullopt;
    }
    // Zero gives nothing, just like unreadable text; an empty value ends here too, since its
    // single part stays 0.
    if (seconds <= 0 || seconds > LongestTimeout) {
        return std::nullopt;
    }
    return static_cast<int>(seconds);
}

std::string FormatTime(int seconds) {
    char text[32];
    // 3725 seconds give "1:02:05". The hours are always written, so ParseTime reads three parts
    // and not a lone number of minutes.
    std::snprintf(text, sizeof(text), "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
}

// The entries of the programs list in order, each told whether it is ours (enabled or not) and
// whether it is enabled: the list's value (its lines joined without their continuations) split
// at every "\n", blank pieces left out.
struct ListEntry {
    bool Ours = false;
    bool Enabled = false;
};

std::vector<ListEntry> ProgramEntries(const std::string& text) {
    const std::vector<std::string> lines = SplitLines(text);
    std::string value;
    bool inList = false;
    for (const std::string& line : lines) {
        std::size_t offset = 0;
        if (!inList) {
            // Only the first line carries the resource name to skip; later lines of the list are
            // taken from their start.
            offset = ValueOf(line, ProgramsResource);
            if (offset == std::string::npos) {
                continue;
            }
            inList = true;
        }
        const std::size_t length = ContentLength(line);
        std::string content =
            offset < length ? line.substr(offset, length - offset) : std::string();
        if (IsContinued(line) && !content.empty()) {
            // Without this the "\" would stay between two joined lines and become part of the next
            // entry.
            content.pop_back();  // the continuation's "\"
        }
        value += content;
        if (!IsContinued(line)) {
            // The first line without a continuation ends the value, so a second programs line
            // further down is not read.
            break;
        }
    }
    std::vector<ListEntry> entries;
    std::size_t start = 0;
    while (start <= value.size()) {
        // This looks for a backslash followed by the letter n, not for a line end. The value "A
        // \n- B \n" gives two entries, the second disabled; the empty piece after the last
        // separator is left out.
        const std::size_t end = value.find("\\n", start);
        const std::string piece =
            value.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::size_t first = piece.find_first_not_of(" \t");
        if (first != std::string::npos) {
            const std::size_t label = piece.find_first_not_of(" \t-");
            const std::size_t length = std::char_traits<char>::length(XScreenSaverLabel);
            entries.push_back(
                {label != std::string::npos && piece.compare(label, length, XScreenSaverLabel) == 0,
                 piece[first] != '-'});
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 2;
    }
    return entries;
}

// The file that holds the content: the target of the links, or the file itself.
std::optional<std::filesystem::path> Target(const std::filesystem::path& file) {
    std::error_code error;
    // The path is resolved through its links, so a write goes to the file behind a link and the
    // link stays. This needs an existing file: a missing one or a broken link gives nothing.
    const std::filesystem::path target = std::filesystem::canonical(file, error);
    if (error || !std::filesystem::is_regular_file(target, error)) {
        return std::nullopt;
    }
    return target;
}

}  // namespace

std::optional<std::string> XScreenSaverLine(const std::string& program) {
    const std::optional<std::string> command = Command(program);
    if (!command) {
        return std::nullopt;
    }
    // The line ends in "\n" for the entry and "\" for the list, so it fits anywhere but at the
    // list's end; there AddXScreenSaverLine takes the last "\" off.
    return std::string("\t\t") + XScreenSaverLabel + "  " + *command + " -root\t\t\t\t    \\n\\\n";
}

bool ListsXScreenSaverProgram(const std::string& text, const std::string& program) {
    const std::optional<std::string> command = Command(program);
    if (!command) {
        return false;
    }
    const std::string expected = std::string(XScreenSaverLabel) + " ";
    for (const std::string& line : SplitLines(text)) {
        const std::size_t label = LabelOf(line);
        // A dash before the label marks a disabled entry, which does not count as listed. The dash
        // of "-root" comes after the label and does no harm.
        if (label == std::string::npos || line.find('-') < label) {
            continue;
        }
        const std::size_t start = line.find_first_not_of(
            " \t", label + std::char_traits<char>::length(XScreenSaverLabel));
        // The command must be followed by a blank, a "\" or a line end. Otherwise "/opt/show"
        // would be found in an entry that runs "/opt/show2".
        if (start != std::string::npos && line.compare(start, command->size(), *command) == 0 &&
            start + command->size() < line.size() &&
            std::string_view(" \t\\\r\n").find(line[start + command->size()]) !=
                std::string_view::npos) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> AddXScreenSaverLine(const std::string& text, const std::string& line) {
    std::vector<std::string> lines = SplitLines(text);
    std::size_t list = lines.size();
    for (std::size_t i = 0; i < lines.size() && list == lines.size(); ++i) {
        if (StartsList(lines[i])) {
            list = i;
        }
    }
    // With no list to extend the text cannot be changed, and the caller gets nothing instead of an
    // unchanged text.
    if (list == lines.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (IsEntry(lines[i])) {
            // An existing entry is replaced where it stands, which also enables a disabled one. It
            // keeps its role in the chain: an entry that ended the list still ends it. DropEntries
            // then removes further entries of ours.
            lines[i] = IsContinued(lines[i]) ? line : WithoutContinuation(line);
            return DropEntries(lines, i);
        }
    }
    // The opening line may be the last of the text with no line end; the new entry would otherwise
    // be glued to it.
    if (lines[list].back() != '\n') {
        lines[list] += '\n';
    }
    // The entry goes directly below the opening line, so the entries after it move up by one
    // index, which matters to a "selected:" that points at one of them.
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(list) + 1, line);
    return Join(lines);
}

std::string RemoveXScreenSaverLine(const std::string& text) {
    // No line has the index npos, so no entry of ours is kept.
    return DropEntries(SplitLines(text), std::string::npos);
}

std::optional<int> XScreenSaverTimeout(const std::string& text) {
    for (const std::string& line : SplitLines(text)) {
        const std::size_t value = ValueOf(line, TimeoutResource);
        if (value != std::string::npos) {
            // The first timeout line decides: when its value cannot be read the result is nothing,
            // and later lines are not tried.
            return ParseTime(
                line.substr(value, ContentLength(line) > value ? ContentLength(line) - value : 0));
        }
    }
    return std::nullopt;
}

std::string SetXScreenSaverTimeout(const std::string& text, int seconds) {
    return SetXScreenSaverValue(text, TimeoutResource, FormatTime(seconds));
}

std::optional<std::string> XScreenSaverValue(const std::string& text, const char* resource) {
    for (const std::string& line : SplitLines(text)) {
        const std::size_t value = ValueOf(line, resource);
        if (value != std::string::npos) {
            // An empty value starts at the line end, past the content; the length is then 0
            // instead of a difference that wraps around.
            return line.substr(value,
                               ContentLength(line) > value ? ContentLength(line) - value : 0);
        }
    }
    return std::nullopt;
}

std::string SetXScreenSaverValue(const std::string& text, const char* resource,
                                 const std::optional<std::string>& value) {
    std::vector<std::string> lines = SplitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string& line = lines[i];
        const std::size_t start = ValueOf(line, resource);
        if (start == std::string::npos) {
            continue;
        }
        if (!value) {
            // Without a value the whole line goes. Only the first line that sets the resource is
            // changed or removed.
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            // Trailing blanks and the line end are kept. For "selected:\t" and a line end the
            // value starts at 10 but the content ends at 9; taking the larger puts the new value
            // after the tab and does not repeat it.
            const std::size_t end = std::max(start, ContentLength(line));
            line = line.substr(0, start) + *value + line.substr(end);
        }
        return Join(lines);
    }
    if (!value) {
        return text;
    }
    // Aligned as the daemon writes its lines: the value in the third tab column.
    const std::string name = resource;
    // With tab stops of 8, "mode:" (5 characters) needs two tabs to reach column 16, while
    // "timeout:" (8) and "selected:" (9) need one.
    const std::string added = name + (name.size() < 8 ? "\t\t" : "\t") + *value + "\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The new line goes above the programs list, because between its continued lines it would
        // become part of the list.
        if (ValueOf(lines[i], ProgramsResource) != std::string::npos) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i), added);
            return Join(lines);
        }
    }
    // A last line without a line end gets one first, so the added line does not join it.
    return text + (text.empty() || text.back() == '\n' ? "" : "\n") + added;
}

std::optional<int> XScreenSaverEntryIndex(const std::string& text) {
    const std::vector<ListEntry> entries = ProgramEntries(text);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The index counts disabled entries as well, since they keep their places in the list.
        if (entries[i].Ours && entries[i].Enabled) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

std::optional<std::string> XScreenSaverSelectedWithoutOurs(const std::string& text) {
    const std::optional<std::string> selected = XScreenSaverValue(text, SelectedResource);
    // At most six digits are converted, so std::stoi cannot overflow; a missing, empty or other
    // value is handed back as it is.
    if (!selected || selected->empty() || selected->size() > 6 ||
        selected->find_first_not_of("0123456789") != std::string::npos) {
        return selected;
    }
    const std::vector<ListEntry> entries = ProgramEntries(text);
    const auto index = static_cast<std::size_t>(std::stoi(*selected));
    // An index past the list, or one that selects our own entry, has no new place to move to and
    // stays.
    if (index >= entries.size() || entries[index].Ours) {
        return selected;
    }
    // The new index is the number of foreign entries before the selected one: in the list ours, A,
    // B a selected 2 (B) becomes 1. The text must still hold our entries, so this is called before
    // RemoveXScreenSaverLine.
    return std::to_string(std::count_if(entries.begin(),
                                        entries.begin() + static_cast<std::ptrdiff_t>(index),
                                        [](const ListEntry& entry) { return !entry.Ours; }));
}

bool XScreenSaverRunsOurs(const std::string& text) {
    const std::optional<int> index = XScreenSaverEntryIndex(text);
    // A missing mode or selected line compares unequal and gives false. The selected text must
    // match the index exactly, so "02" is not 2.
    return index && XScreenSaverValue(text, ModeResource) == "one" &&
           XScreenSaverValue(text, SelectedResource) == std::to_string(*index);
}

std::string NewXScreenSaverFile() {
    // The programs line already ends in a "\", so AddXScreenSaverLine finds a list to extend. The
    // empty line below it ends the list and must stay, since the added entry is continued as well.
    return "# XScreenSaver Preferences File\n"
           "# Written by Lumivale: \"Make Lumivale your screensaver\".\n"
           "\n"
           "programs:\t\t\t\t\t\t\t\t      \\\n"
           "\n";
}

bool XScreenSaverInstalled() {
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "";
    while (!folders.empty()) {
        const std::size_t colon = folders.find(':');
        const std::string folder(folders.substr(0, colon));
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
        // An empty PATH element means the current folder: ":/usr/bin" looks at "./xscreensaver"
        // first.
        const std::string program = (folder.empty() ? std::string(".") : folder) + "/xscreensaver";
        struct stat status {};
        // The file type is checked because a folder named xscreensaver can pass the X_OK test too.
        if (::stat(program.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            ::access(program.c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

std::filesystem::path XScreenSaverFile() {
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "") / ".xscreensaver";
}

std::optional<std::string> ReadXScreenSaverFile(const std::filesystem::path& file) {
    const std::optional<std::filesystem::path> target = Target(file);
    if (!target) {
        return std::nullopt;
    }
    std::ifstream in(*target, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file gives an empty text, not nothing: inserting no characters marks the output
    // stream as failed, while this tests the input, which fails when the file could not be opened.
    if (!in) {
        return std::nullopt;
    }
    return text.str();
}

bool WriteXScreenSaverFile(const std::filesystem::path& file, const std::string& text,
                           bool create) {
    std::error_code error;
    // The link itself is looked at, so a broken link counts as existing: it is not replaced by a
    // new file, and the write below then reports failure.
    if (create && !std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
        try {
            ReplaceFile(file, text, 0600);
        } catch (const core::core_exception& e) {
            core::log::write(1, L"WriteXScreenSaverFile: Unable to make the screensaver list: " +
                                    core::utf8_to_wide(e.what()));
            return false;
        }
        return true;
    }
    const std::optional<std::filesystem::path> target = Target(file);
    struct stat status {};
    // Reached without create or when something is already there. A file that has vanished since it
    // was read is not made again.
    if (!target || ::stat(target->c_str(), &status) != 0) {
        core::log::write(1, L"WriteXScreenSaverFile: The screensaver list is gone: '" +
                                core::utf8_to_wide(file.string()) + L"'.");
        return false;
    }
    try {
        // The replacement gets the permission bits of the file it replaces; the mask leaves out
        // the file type and the special bits.
        ReplaceFile(*target, text, status.st_mode & 0777);
    } catch (const core::core_exception& e) {
        core::log::write(1, L"WriteXScreenSaverFile: Unable to write the screensaver list: " +
                                core::utf8_to_wide(e.what()));
        return false;
    }
    return true;
}

}  // namespace Logic
