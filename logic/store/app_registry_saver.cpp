// Start at log-in and the screensaver registration of Logic::AppRegistry.
#include <climits>
#include <filesystem>
#include <system_error>

#include "core/exceptions.h"
#include "core/format.h"
#include "core/log/logger.h"
#include "core/process.h"
#include "core/text.h"
#include "logic/store/app_registry.h"
#include "logic/store/autostart_entry.h"
#include "logic/store/registry_names.h"
#include "logic/store/xscreensaver_file.h"

namespace Logic {

// The copy beside the running program wins; the build's path steps in when that copy is unknown or
// absent. With an empty build path the sibling is returned without a look at the disk, so the
// result is a name to compare or store and no proof that the file exists.
std::wstring AppRegistry::GetSaverFilePath() {
    std::filesystem::path beside;
    try {
        beside = core::to_path(core::get_program_file_name_w()).parent_path() / "saver";
    } catch (const core::core_exception& e) {
        core::log::write(1, L"GetSaverFilePath: " + core::utf8_to_wide(e.what()));
    }
    // The overload with an error code does not throw: a folder that cannot be examined counts as
    // one without the program, and the build's path is taken.
    std::error_code error;
    const std::string built = LUMIVALE_SAVER_PROGRAM;
    if (!built.empty() && (beside.empty() || !std::filesystem::exists(beside, error))) {
        return core::utf8_to_wide(built);
    }
    return core::from_path(beside);
}

bool AppRegistry::IsOwnSaver(const std::wstring& path) {
    // An empty text stands for "no screensaver" in the store, so it is turned down before the
    // comparison. The paths are compared as text, without resolving links.
    return !path.empty() && path == GetSaverFilePath();
}

// Start at log-in has two halves, the run value in the store and the desktop's entry file. Both
// are attempted even when one fails, and the result is true when both succeeded.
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
        // The removal stands left of the && so that it runs even when the run value could not be
        // deleted. The other way round, short-circuiting would leave the entry file in place.
        return RemoveAutostartEntry() && deleted;
    }
    std::wstring program;
    try {
        program = core::get_program_file_name_w();
    } catch (const core::core_exception& e) {
        core::log::write(1, L"SetAutoStart: " + core::utf8_to_wide(e.what()));
        // Without the program's own path there is nothing to write, so both halves stay as they
        // were.
        return false;
    }
    const bool written = WriteString(program + L" -tray", Registry::AutoStartValue, *run);
    // The call comes first here too, so a failed store write does not keep the entry file from
    // being written.
    return WriteAutostartEntry(program) && written;
}

// Judges by the run value alone. OpenKey is used and not OpenSystemKey, so that a mere question
// does not create the key.
bool AppRegistry::IsAutoStart() const {
    const std::optional<RegistryKey> run = OpenKey(Registry::RunKey);
    std::wstring command;
    return run && ReadString(*run, Registry::AutoStartValue, command) && !command.empty();
}

bool AppRegistry::IsSaverRegistered() const {
    const std::optional<RegistryKey> desktop = OpenKey(Registry::DesktopKey);
    std::wstring saver;
    if (!desktop || !ReadString(*desktop, Registry::SaverValue, saver) || !IsOwnSaver(saver)) {
        return false;
    }
    // The stored path is known to equal GetSaverFilePath here, so looking it up in the daemon's
    // list is the same as looking up our own program.
    const std::optional<std::string> list = ReadXScreenSaverFile(XScreenSaverFile());
    return list && ListsXScreenSaverProgram(*list, core::wide_to_utf8(saver));
}

// Has to run before the product's path is written over SaverValue, because that value is what it
// copies. Failures are logged and not returned, so a registration goes on without a kept
// screensaver.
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

// A failure and "there was none before" both come back as the empty text. RestorePreviousSaver
// then stores that empty text, which leaves no screensaver set.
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

// The whole new settings text is built in memory, written once, and only then does StoreSaver
// change the stored screensaver. A failure before the write therefore leaves the file and the
// stored screensaver alone; a failure after it puts the file back from the text read at the start.
int AppRegistry::DoRegisterSaver(int minutes, SaverTimeout timeout) {
    // The upper bound keeps minutes * 60 within an int: with 32 bits the largest accepted value is
    // 35791394 minutes, which gives 2147483640 seconds.
    if (minutes <= 0 || minutes > INT_MAX / 60) {
        core::log::write(1,
                         core::format(L"DoRegisterSaver: Invalid time-out: %d minutes.", minutes));
        return -1;
    }
    const std::filesystem::path file = XScreenSaverFile();
    const std::wstring saver = GetSaverFilePath();
    // This text stays unchanged to the end: it decides whether a write is needed and is what a
    // failed registration puts back.
    std::optional<std::string> before = ReadXScreenSaverFile(file);
    // The daemon installed but its settings never saved: the file is made as it makes one.
    const bool make = !before && XScreenSaverInstalled();
    if (!before && !make) {
        core::log::write(1, core::format(L"DoRegisterSaver: No screensaver settings file: '%s'.",
                                         core::from_path(file)));
        return -1;
    }
    // Reading *before is allowed here: the check above has returned when there was neither a file
    // nor a reason to make one.
    const std::string base = make ? NewXScreenSaverFile() : *before;
    const std::optional<std::string> line = XScreenSaverLine(core::wide_to_utf8(saver));
    // Empty when the path cannot be put into a line or the text cannot take one; both end in the
    // same log line and -1.
    std::optional<std::string> after = line ? AddXScreenSaverLine(base, *line) : std::nullopt;
    if (!after) {
        core::log::write(1, core::format(L"DoRegisterSaver: Unable to list '%s' in '%s'.", saver,
                                         core::from_path(file)));
        return -1;
    }
    // The user's own idle time stays unless one was asked for.
    const std::optional<int> existing = XScreenSaverTimeout(*after);
    // With 10 minutes asked for and 300 seconds in the file, KeepExisting gives 300 and Replace
    // gives 600. When the file has no idle time, both give 600.
    const int seconds =
        timeout == SaverTimeout::KeepExisting && existing ? *existing : minutes * 60;
    // An empty optional differs from every number, so a missing idle time is written as well.
    if (seconds != existing) {
        after = SetXScreenSaverTimeout(*after, seconds);
    }
    // The daemon runs our entry alone; the choice it had is kept for the way back.
    if (!XScreenSaverRunsOurs(base)) {
        // The test looks at the text from before our changes. On a repeated registration our entry
        // is already the chosen one, and saving that would overwrite the user's earlier choice.
        SavePreviousChoice(base);
    }
    after = SetXScreenSaverValue(*after, "mode:", std::string("one"));
    // The index is looked up in the text that already holds our line, as an index from the old
    // text could name another entry.
    after = SetXScreenSaverValue(
        *after, "selected:", std::to_string(XScreenSaverEntryIndex(*after).value_or(0)));
    // An unchanged text is not written again. When there was no file, the empty optional differs
    // from the new text, so a file made here does get written.
    if (after != before && !WriteXScreenSaverFile(file, *after, make)) {
        return -1;
    }
    const int stored = StoreSaver(saver, seconds);
    // The file is undone only when it was changed above. The result of undoing it is not looked
    // at, since -1 is returned in either case.
    if (stored != 0 && after != before) {
        if (before) {
            WriteXScreenSaverFile(file, *before);
        } else {
            std::error_code ignored;
            // There was no file before, so putting things back means deleting the one just made.
            std::filesystem::remove(file, ignored);
        }
    }
    // The exact text of a file made here is kept, so that DoUnregisterSaver can tell whether
    // anyone has changed it since and delete it if not.
    if (stored == 0 && make) {
        if (const auto program = OpenSystemKey(Registry::ProgramKey)) {
            WriteString(core::utf8_to_wide(*after), Registry::MadeSaverFileValue, *program);
        }
    }
    return stored;
}

// A line that is missing from the text is kept as an empty value, which RestorePreviousChoice
// later reads as "take the line out". When the program key cannot be opened, nothing is kept and
// the registration goes on.
void AppRegistry::SavePreviousChoice(const std::string& text) {
    const std::optional<RegistryKey> program = OpenSystemKey(Registry::ProgramKey);
    if (!program) {
        return;
    }
    // Counted without entries of ours, which are gone when the choice comes back.
    WriteString(core::utf8_to_wide(XScreenSaverValue(text, "mode:").value_or("")),
                Registry::PreviousSaverModeValue, *program);
    WriteString(core::utf8_to_wide(XScreenSaverSelectedWithoutOurs(text).value_or("")),
                Registry::PreviousSaverSelectedValue, *program);
}

// Works on the text alone and writes nothing; DoUnregisterSaver decides whether the result reaches
// the disk. Values that cannot be read stay empty and so count as lines that were not there.
std::string AppRegistry::RestorePreviousChoice(const std::string& text) const {
    const std::optional<RegistryKey> program = OpenKey(Registry::ProgramKey);
    std::wstring mode;
    std::wstring selected;
    if (program) {
        ReadString(*program, Registry::PreviousSaverModeValue, mode);
        ReadString(*program, Registry::PreviousSaverSelectedValue, selected);
    }
    // Turns the stored form back into an optional: a stored "random" returns as that value, an
    // empty text becomes nothing and removes the line.
    const auto value = [](const std::wstring& stored) {
        return stored.empty() ? std::nullopt
                              : std::optional<std::string>(core::wide_to_utf8(stored));
    };
    return SetXScreenSaverValue(SetXScreenSaverValue(text, "mode:", value(mode)),
                                "selected:", value(selected));
}

int AppRegistry::StoreSaver(const std::wstring& saver, int seconds) {
    // First of all, because the write to SaverValue below destroys the value this call saves.
    SavePreviousSaver();
    const std::optional<RegistryKey> desktop = OpenSystemKey(Registry::DesktopKey);
    if (!desktop) {
        core::log::write(1, core::format(L"DoRegisterSaver: Unable to open the registry key: '%s'.",
                                         Registry::DesktopKey));
        return -1;
    }
    if (!WriteString(saver, Registry::SaverValue, *desktop)) {
        core::log::write(
            1,
            core::format(L"DoRegisterSaver: Unable to write the registry key: '%s', value: '%s'.",
                         Registry::SaverValue, saver));
        return -1;
    }
    // The stored idle time is the one the daemon's settings file now holds.
    const std::wstring text = std::to_wstring(seconds);
    const bool written = WriteString(text, Registry::SaverTimeoutValue, *desktop);
    core::log::write(
        1, core::format(
               L"DoRegisterSaver: Writing the registry key: '%s', value: '%s', SUCCEEDED? [%s].",
               Registry::SaverTimeoutValue, text, written ? L"TRUE" : L"FALSE"));
    return written ? 0 : -1;
}

// Mirrors DoRegisterSaver: the file first, then the stored screensaver, and the file is put back
// when the store fails. With no settings file, the file steps fall away and just the stored
// screensaver is restored.
int AppRegistry::DoUnregisterSaver() {
    const std::filesystem::path file = XScreenSaverFile();
    // Without the daemon's settings file there is no entry to take out.
    const std::optional<std::string> before = ReadXScreenSaverFile(file);
    // The empty text for a missing file is a mere filler: the later steps that would write it all
    // require before to be set.
    std::string after = before ? RemoveXScreenSaverLine(*before) : std::string();
    // The daemon's choice goes back only while it is still ours; one made since stays.
    if (before && XScreenSaverRunsOurs(*before)) {
        // Our entry is already out of this text, which fits the kept "selected:" value, since that
        // was counted without our entries.
        after = RestorePreviousChoice(after);
    } else if (before) {
        // Another choice made since names the same entry once ours is gone.
        if (const auto selected = XScreenSaverSelectedWithoutOurs(*before)) {
            after = SetXScreenSaverValue(after, "selected:", selected);
        }
    }
    // A file made for us and not changed since goes again.
    std::wstring made;
    if (const auto program = OpenKey(Registry::ProgramKey)) {
        ReadString(*program, Registry::MadeSaverFileValue, made);
    }
    // The file goes only when its present text equals the kept one character for character. An
    // empty kept text means that no file of ours is on record, so an empty settings file is not
    // deleted by mistake.
    const bool remove = before && !made.empty() && core::utf8_to_wide(*before) == made;
    std::error_code error;
    // The call gives false on an error and also when the file has vanished in the meantime; both
    // return -1 before the stored screensaver is touched.
    if (remove && !std::filesystem::remove(file, error)) {
        return -1;
    }
    if (remove) {
        if (const auto program = OpenSystemKey(Registry::ProgramKey)) {
            // Forgets the kept text, so that a later file with the same contents is not taken for
            // the one made here.
            WriteString(std::wstring(), Registry::MadeSaverFileValue, *program);
        }
    }
    if (!remove && before && after != *before && !WriteXScreenSaverFile(file, after)) {
        return -1;
    }
    const int restored = RestorePreviousSaver();
    // The text read at the start is enough to bring back a changed file or a deleted one. The -1
    // from the store is still what the caller gets.
    if (restored != 0 && before && after != *before) {
        WriteXScreenSaverFile(file, *before, true);
    }
    return restored;
}

int AppRegistry::RestorePreviousSaver() {
    const std::optional<RegistryKey> desktop = OpenSystemKey(Registry::DesktopKey);
    if (!desktop) {
        core::log::write(1,
                         core::format(L"DoUnregisterSaver: Unable to open the registry key: '%s'.",
                                      Registry::DesktopKey));
        return -1;
    }
    std::wstring current;
    // An absent value leaves the text empty, which is not our path, so the method ends with 0 and
    // writes nothing.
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
