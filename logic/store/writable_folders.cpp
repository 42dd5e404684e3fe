#include "logic/store/writable_folders.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/process.h"
#include "core/text.h"
#include "logic/store/private_file.h"

namespace Logic {
namespace {

// The folder itself when it exists, else the nearest existing folder above it (where it would be
// made); the path itself when nothing above it exists.
std::filesystem::path ExistingFolderFor(std::filesystem::path folder) {
    std::error_code error;
    while (!std::filesystem::exists(folder, error) && folder.has_relative_path() &&
           folder.parent_path() != folder) {
        folder = folder.parent_path();
    }
    return folder;
}

std::wstring SystemText(int error) {
    return core::utf8_to_wide(std::strerror(error));
}

std::optional<UnwritableFolder> Check(const std::filesystem::path& folder) {
    const std::filesystem::path existing = ExistingFolderFor(folder);
    std::error_code error;
    if (std::filesystem::exists(existing, error) &&
        !std::filesystem::is_directory(existing, error)) {
        return UnwritableFolder{core::from_path(existing), SystemText(ENOTDIR)};
    }
    if (::access(existing.c_str(), W_OK | X_OK) != 0) {
        return UnwritableFolder{core::from_path(existing), SystemText(errno)};
    }
    return std::nullopt;
}

}  // namespace

std::optional<UnwritableFolder> FindUnwritableFolder() {
    std::vector<std::filesystem::path> folders;
    try {
        folders.push_back(core::to_path(core::get_special_folder_path(core::CSIDL_LOCAL_APPDATA)) /
                          "Lumivale");
        folders.push_back(core::to_path(core::get_special_folder_path(core::CSIDL_MYPICTURES)) /
                          "Lumivale");
        folders.push_back(GetConfigHome() / "lumivale");
    } catch (const std::exception& e) {
        return UnwritableFolder{L"(the home folder)", core::utf8_to_wide(e.what())};
    }
    for (const auto& folder : folders) {
        if (auto problem = Check(folder)) {
            return problem;
        }
    }
    return std::nullopt;
}

std::wstring UnwritableFolderText(const UnwritableFolder& folder) {
    // The folder on a line of its own, where no wrapping breaks it; short lines, for the small
    // failure box.
    return L"Cannot save files (" + folder.Reason + L") in:\n" + folder.Path +
           L"\nMake it writable, then try again.";
}

std::optional<std::wstring> UnwritableFolderProblem() {
    if (const auto folder = FindUnwritableFolder()) {
        return UnwritableFolderText(*folder);
    }
    return std::nullopt;
}

}  // namespace Logic
