// Start at log-in and the screensaver registration of Logic::AppRegistry.
#include <climits>

#include "core/exceptions.h"
#include "core/format.h"
#include "core/log/logger.h"
#include "core/process.h"
#include "core/text.h"
#include "logic/app_registry.h"
#include "logic/autostart_entry.h"
#include "logic/registry_names.h"

namespace Logic {

std::wstring AppRegistry::GetSaverFilePath() {
    return core::from_path(core::to_path(core::get_system_folder()) / "Lumivale.scr");
}

// The text must stay part of the file name GetSaverFilePath builds: otherwise a second install
// would take our own screensaver for a foreign one and save it as the one to restore. The match is
// case-sensitive, and an empty path is not ours.
bool AppRegistry::IsOwnSaver(const std::wstring& path) {
    return path.find(L"Lumivale") != std::wstring::npos;
}

// Start at log-in is kept in two places, the value under the Run key and the autostart entry. Both
// are changed in one call, and the result is true only when both changes succeeded; a false result
// can mean that one of them was made.
bool AppRegistry::SetAutoStart(bool on) {
    const std::optional<RegistryKey> run = OpenSystemKey(Registry::RunKey);
    if (!run) {
        return false;
    }
    if (!on) {
        bool deleted = false;
        try {
            deleted = store_->DeleteValue(run->GetName(), Registry::AutoStartValue);
        } catch (const core::core_exception& e) {
            core::log::write(1, L"SetAutoStart: " + core::utf8_to_wide(e.what()));
        }
        // The entry's removal stands first so that && cannot skip it when the value could not be
        // deleted. The write below is ordered the same way.
        return RemoveAutostartEntry() && deleted;
    }
    std::wstring program;
    try {
        program = core::get_module_file_name_w(core::module_handle{});
    } catch (const core::core_exception& e) {
        core::log::write(1, L"SetAutoStart: " + core::utf8_to_wide(e.what()));
        return false;
    }
    const bool written = WriteString(program + L" -tray", Registry::AutoStartValue, *run);
    return WriteAutostartEntry(program) && written;
}

// Only the value under the Run key is asked, not the autostart entry, so after a SetAutoStart that
// half failed this tells the state of the value alone. An empty value counts as off.
bool AppRegistry::IsAutoStart() const {
    const std::optional<RegistryKey> run = OpenKey(Registry::RunKey);
    std::wstring command;
    return run && ReadString(*run, Registry::AutoStartValue, command) && !command.empty();
}

bool AppRegistry::IsSaverRegistered() const {
    const std::optional<RegistryKey> desktop = OpenKey(Registry::DesktopKey);
    std::wstring saver;
    return desktop && ReadString(*desktop, Registry::SaverValue, saver) && !saver.empty() &&
           IsOwnSaver(saver);
}

// Must run before the screensaver value is overwritten, since it reads the current screensaver
// from there. A failure is logged and not returned, so a registration goes on without a newly
// saved value.
void AppRegistry::SavePreviousSaver() {
    const std::optional<RegistryKey> desktop = OpenSystemKey(Registry::DesktopKey);
    if (!desktop) {
        core::log::write(1,
                         core::format(L"SavePreviousSaver: Unable to open the registry key: '%s'.",
                                      Registry::DesktopKey));
        return;
    }
    // An absent or empty screensaver is kept as the empty text: no screensaver before ours.
    std::wstring current;
    ReadString(*desktop, Registry::SaverValue, current);
    if (IsOwnSaver(current)) {
        // Installed again: the screensaver from before the first install stays the one to restore.
        return;
    }
    const std::optional<RegistryKey> program = OpenSystemKey(Registry::ProgramKey);
    if (!program) {
        core::log::write(1,
                         core::format(L"SavePreviousSaver: Unable to open the registry key: '%s'.",
                                      Registry::ProgramKey));
        return;
    }
    if (!WriteString(current, Registry::PreviousSaverValue, *program)) {
        core::log::write(
            1,
            core::format(L"SavePreviousSaver: Unable to write the registry key: '%s'.", current));
    }
}

// Returns the empty text both when nothing could be read and when no screensaver was set before
// ours; DoUnregisterSaver then writes the empty text in either case.
std::wstring AppRegistry::LoadPreviousSaver() const {
    const std::optional<RegistryKey> program = OpenKey(Registry::ProgramKey);
    if (!program) {
        core::log::write(1,
                         core::format(L"LoadPreviousSaver: Unable to open the registry key: '%s'.",
                                      Registry::ProgramKey));
        return std::wstring();
    }
    std::wstring previous;
    if (!ReadString(*program, Registry::PreviousSaverValue, previous)) {
        core::log::write(1,
                         L"LoadPreviousSaver: Unable to read the Reg_SCRNSAVE_PREV registry key.");
        return std::wstring();
    }
    return previous;
}

// Returns 0 when both the screensaver and its time-out were written, else -1. The two are separate
// writes and the first is not undone: when only the time-out fails, the result is -1 with our
// screensaver already set.
int AppRegistry::DoRegisterSaver(int minutes) {
    // The upper bound keeps the conversion to seconds within an int: with a 32-bit int it is
    // 35791394 minutes, which gives 2147483640 seconds, and one minute more would overflow. Ten
    // minutes are stored as the text 600.
    if (minutes <= 0 || minutes > INT_MAX / 60) {
        core::log::write(1,
                         core::format(L"DoRegisterSaver: Invalid time-out: %d minutes.", minutes));
        return -1;
    }
    // Comes first because the write below replaces the very value this call saves.
    SavePreviousSaver();
    const std::optional<RegistryKey> desktop = OpenSystemKey(Registry::DesktopKey);
    if (!desktop) {
        core::log::write(1, core::format(L"DoRegisterSaver: Unable to open the registry key: '%s'.",
                                         Registry::DesktopKey));
        return -1;
    }
    const std::wstring saver = GetSaverFilePath();
    if (!WriteString(saver, Registry::SaverValue, *desktop)) {
        core::log::write(
            1,
            core::format(L"DoRegisterSaver: Unable to write the registry key: '%s', value: '%s'.",
                         Registry::SaverValue, saver));
        return -1;
    }
    // The desktop has no common setting for a screensaver's idle time; the stored value is the
    // one both programs read.
    const std::wstring seconds = std::to_wstring(minutes * 60);
    const bool written = WriteString(seconds, Registry::SaverTimeoutValue, *desktop);
    core::log::write(
        1, core::format(
               L"DoRegisterSaver: Writing the registry key: '%s', value: '%s', SUCCEEDED? [%s].",
               Registry::SaverTimeoutValue, seconds, written ? L"TRUE" : L"FALSE"));
    return written ? 0 : -1;
}

// Puts the saved screensaver back, but only while ours is still the one set. The time-out that
// DoRegisterSaver wrote is left as it is. Finding another screensaver counts as success, so a
// repeated call returns 0 as well.
int AppRegistry::DoUnregisterSaver() {
    const std::optional<RegistryKey> desktop = OpenSystemKey(Registry::DesktopKey);
    if (!desktop) {
        core::log::write(1,
                         core::format(L"DoUnregisterSaver: Unable to open the registry key: '%s'.",
                                      Registry::DesktopKey));
        return -1;
    }
    std::wstring current;
    ReadString(*desktop, Registry::SaverValue, current);
    if (!IsOwnSaver(current)) {
        // Another screensaver was chosen since: there is nothing of ours to undo.
        return 0;
    }
    const std::wstring previous = LoadPreviousSaver();
    if (!WriteString(previous, Registry::SaverValue, *desktop)) {
        core::log::write(
            1,
            core::format(L"DoUnregisterSaver: Unable to write the registry key: '%s'.", previous));
        return -1;
    }
    return 0;
}

}  // namespace Logic
