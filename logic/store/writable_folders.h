#pragma once
// Whether the program can keep its files: its data folder ($XDG_DATA_HOME/Lumivale), its pictures
// folder (XDG Pictures/Lumivale) and its settings folder ($XDG_CONFIG_HOME/lumivale). Each is
// asked of the file system without creating anything: the folder when it exists, else the nearest
// folder above it that exists, must be writable and searchable by this process. Stateless; any
// thread; never throws (a folder that cannot even be named is reported with the reason).
#include <optional>
#include <string>

namespace Logic {

struct UnwritableFolder {
    std::wstring Path;    // the folder that cannot be written (or made)
    std::wstring Reason;  // the system's reason ("Permission denied", "Read-only file system")
};

// The first of the program's folders that cannot be written, or nothing when all can.
std::optional<UnwritableFolder> FindUnwritableFolder();

// What the user is told: the reason, the folder on a line of its own, and what to do.
std::wstring UnwritableFolderText(const UnwritableFolder& folder);

// The text for the first unwritable folder, or nothing when all can be written.
std::optional<std::wstring> UnwritableFolderProblem();

}  // namespace Logic
