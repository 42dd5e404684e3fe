#pragma once
// The desktop's own form of start at log-in: an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/Lumivale.desktop) that runs the client with the "-tray" option.
// The program path is quoted and escaped by the Desktop Entry rules, so blanks, quotes, "$", "\"
// and "%" in it stay intact; a path with control characters cannot be written and is refused.
// Stateless; safe from any thread. Failures are results (false), never exceptions.
#include <filesystem>
#include <optional>
#include <string>

namespace Logic {

std::filesystem::path GetAutostartEntryPath();

// The Exec line's value for the program: its quoted path followed by " -tray"; nothing when the
// path cannot be written into an entry.
std::optional<std::string> MakeAutostartExec(const std::wstring& program);

// The entry's whole text for an Exec value.
std::string MakeAutostartEntry(const std::string& exec);

bool WriteAutostartEntry(const std::wstring& program);
// True when the entry is gone afterwards (also when there was none).
bool RemoveAutostartEntry();

}  // namespace Logic
