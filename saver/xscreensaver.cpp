/*
 * Adds the screensaver's entry to the "programs:" list of an .xscreensaver file and takes it out
 * again. Install and uninstall both go through Edit, which reads the whole file, hands the text to
 * a change function and replaces the file only if the text came back different. The change
 * functions work on strings alone and split them into lines that keep their ends, so untouched
 * lines stay byte for byte the same. A file that does not exist counts as success and is not
 * created.
 */
#include "saver/xscreensaver.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "core/log/logger.h"
#include "core/text.h"

namespace Saver {
namespace {

// Lines with their line ends, so joining them gives the text back byte for byte.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, next - start));
        start = next;
    }
    return lines;
}

bool IsEntry(const std::string& line) {
    // Leading dashes are skipped as well as blanks because XScreenSaver marks a disabled program
    // with "-". A disabled entry therefore counts as present: installing does not add a second
    // one, and uninstalling removes it.
    const std::size_t first = line.find_first_not_of(" \t-");
    return first != std::string::npos &&
           line.compare(first, std::char_traits<char>::length(XScreenSaverLabel),
                        XScreenSaverLabel) == 0;
}

bool StartsList(const std::string& line) {
    std::string trimmed = line;
    while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r' ||
                                trimmed.back() == ' ' || trimmed.back() == '\t')) {
        trimmed.pop_back();
    }
    // Only a "programs:" at the very start of a line matches, and the final backslash shows that
    // the list continues on the next line, where an entry can be inserted.
    return trimmed.rfind("programs:", 0) == 0 && !trimmed.empty() && trimmed.back() == '\\';
}

std::optional<std::string> ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool ReplaceFile(const std::filesystem::path& file, const std::string& text) {
    const std::filesystem::path temporary = file.string() + ".lumivale-new";
    std::error_code error;
    const auto perms = std::filesystem::status(file, error).permissions();
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // Closing flushes the buffer, so a write that fails only then, as on a full disk, is still
        // seen by the check below.
        out.close();
        if (!out) {
            std::filesystem::remove(temporary, error);
            return false;
        }
    }
    // The temporary file was created with default permissions, so it takes over the old file's
    // before the rename puts it in place.
    std::filesystem::permissions(temporary, perms, error);
    std::filesystem::rename(temporary, file, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

// Reads, changes and writes the file; true when absent or written (or unchanged).
template <class Change>
bool Edit(const std::filesystem::path& file, const wchar_t* what, Change change) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        // Not existing is success, but an error while finding out is failure.
        return !error;
    }
    const std::optional<std::string> text = ReadFile(file);
    // Nothing comes back either when the file cannot be opened or when the change finds no place
    // for its line; both end in the same log message.
    const std::optional<std::string> changed = text ? change(*text) : std::nullopt;
    if (!changed) {
        core::log::write(1, std::wstring(what) + L": Unable to update the screensaver list: '" +
                                core::utf8_to_wide(file.string()) + L"'.");
        return false;
    }
    if (*changed == *text) {
        return true;
    }
    if (!ReplaceFile(file, *changed)) {
        core::log::write(1, std::wstring(what) + L": Unable to write the screensaver list: '" +
                                core::utf8_to_wide(file.string()) + L"'.");
        return false;
    }
    return true;
}

}  // namespace

std::string XScreenSaverLine(const std::string& program) {
    const std::string command =
        program.find_first_of(" \t") == std::string::npos ? program : "'" + program + "'";
    // The line ends in a literal \n, which separates the entries, then a backslash and a real line
    // break, which continue the list. A program "/opt/my app/saver" is written as '/opt/my
    // app/saver' -root.
    return std::string("\t\t") + XScreenSaverLabel + "  " + command + " -root\t\t\t\t    \\n\\\n";
}

std::optional<std::string> AddXScreenSaverLine(const std::string& text, const std::string& line) {
    const std::vector<std::string> lines = SplitLines(text);
    for (const std::string& existing : lines) {
        if (IsEntry(existing)) {
            // Returning the same text makes Edit report success without writing, so installing
            // twice leaves one entry.
            return text;
        }
    }
    std::string result;
    bool added = false;
    for (const std::string& existing : lines) {
        result += existing;
        if (!added && StartsList(existing)) {
            // The list's first line may end the file without a line break; the entry needs one
            // before it.
            if (existing.back() != '\n') {
                result += '\n';
            }
            result += line;
            added = true;
        }
    }
    return added ? std::optional<std::string>(result) : std::nullopt;
}

std::string RemoveXScreenSaverLine(const std::string& text) {
    std::string result;
    for (const std::string& line : SplitLines(text)) {
        if (!IsEntry(line)) {
            result += line;
        }
    }
    return result;
}

std::filesystem::path XScreenSaverFile() {
    const char* home = std::getenv("HOME");
    // Without HOME the path is relative, so the file is looked for in the current directory.
    return std::filesystem::path(home != nullptr ? home : "") / ".xscreensaver";
}

bool InstallXScreenSaver(const std::filesystem::path& file, const std::string& program) {
    const std::string line = XScreenSaverLine(program);
    return Edit(file, L"InstallXScreenSaver",
                [&line](const std::string& text) { return AddXScreenSaverLine(text, line); });
}

bool UninstallXScreenSaver(const std::filesystem::path& file) {
    return Edit(file, L"UninstallXScreenSaver", [](const std::string& text) {
        return std::optional<std::string>(RemoveXScreenSaverLine(text));
    });
}

}  // namespace Saver
