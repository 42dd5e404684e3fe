/*
 * Puts the client into the desktop's log-in start, or takes it out, by writing or deleting one
 * small entry file. For a write, the program path is escaped or refused first, then wrapped into
 * the whole entry text, which replaces the file. Core exceptions end as a log line and false.
 */
#include "logic/store/autostart_entry.h"

#include "core/exceptions.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "logic/store/private_file.h"

namespace Logic {

std::filesystem::path GetAutostartEntryPath() {
    return GetConfigHome() / "autostart" / "Lumivale.desktop";
}

// Worked example: the path /opt/a$b becomes "/opt/a\\$b" -tray, with two backslashes before the
// dollar sign. A single backslash in the path becomes four, and 5% becomes 5%%.
std::optional<std::string> MakeAutostartExec(const std::wstring& program) {
    if (program.empty()) {
        return std::nullopt;
    }
    // Inside the quotes '"', '`', '$' and '\' take a backslash; the entry's string escaping then
    // doubles every backslash; '%' is written "%%" so that it is no field code.
    std::string quoted = "\"";
    for (const char c : core::wide_to_utf8(program)) {
        // The bytes of non-ASCII letters are negative where char is signed and would pass for
        // control characters without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return std::nullopt;
        }
        switch (c) {
            case '"':
            case '`':
            case '$':
                quoted += "\\\\";
                quoted += c;
                break;
            case '\\':
                quoted += "\\\\\\\\";
                break;
            case '%':
                quoted += "%%";
                break;
            default:
                quoted += c;
        }
    }
    return quoted + "\" -tray";
}

std::string MakeAutostartEntry(const std::string& exec) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Lumivale\n"
           "Exec=" +
           exec +
           "\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool WriteAutostartEntry(const std::wstring& program) {
    const std::optional<std::string> exec = MakeAutostartExec(program);
    if (!exec) {
        core::log::write(1, L"SetAutoStart: The program path cannot be written to the entry.");
        return false;
    }
    try {
        const std::filesystem::path entry = GetAutostartEntryPath();
        // The folder has to exist before the file can be put into it.
        CreatePrivateFolder(entry.parent_path(), true);
        ReplaceFile(entry, MakeAutostartEntry(*exec), 0644);
        return true;
    } catch (const core::core_exception& e) {
        core::log::write(1, L"SetAutoStart: " + core::utf8_to_wide(e.what()));
        return false;
    }
}

bool RemoveAutostartEntry() {
    try {
        std::error_code error;
        std::filesystem::remove(GetAutostartEntryPath(), error);
        // Deleting a missing file returns false without setting the error, so the error is what
        // tells.
        return !error;
    } catch (const core::core_exception& e) {
        core::log::write(1, L"SetAutoStart: " + core::utf8_to_wide(e.what()));
        return false;
    }
}

}  // namespace Logic
