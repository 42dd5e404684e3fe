/*
 * Works out three folder paths when the Application object is built and stores them in one normal
 * form. The program's name is appended to the data and pictures folders, while the working folder
 * is taken as it is.
 */
#include "logic/store/app_folders.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "core/exceptions.h"
#include "core/process.h"
#include "core/text.h"

namespace Logic {

namespace {

constexpr wchar_t kProgramFolder[] = L"Lumivale";

// The path rebuilt from its elements, "/" between them, no trailing separator.
std::wstring Canonical(const std::filesystem::path& path) {
    std::filesystem::path result = path.lexically_normal();
    if (result.empty()) {
        return L".";
    }
    // A path ending in a separator has no filename, so "/a/b/../c/" is first normalised to "/a/c/"
    // and then cut to "/a/c". The root "/" has no relative part and is left whole.
    if (!result.has_filename() && result.has_relative_path()) {
        result = result.parent_path();
    }
    return core::from_path(result);
}

std::wstring ProgramFolderIn(const std::wstring& folder) {
    return Canonical(core::to_path(folder) / kProgramFolder);
}

std::wstring CurrentDirectory() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        // ERANGE means the buffer is too small, so it doubles from 4096 bytes up to 1 MiB. Any
        // other error, or ERANGE at that size, throws.
        if (errno != ERANGE || buffer.size() >= (1U << 20)) {
            throw core::win32_exception("Cannot retreive current directory for the process module.",
                                        static_cast<std::uint32_t>(errno));
        }
        buffer.resize(buffer.size() * 2);
    }
    return Canonical(std::filesystem::path(buffer.data()));
}

}  // namespace

Application::Application()
    : LocalAppDataFolder(ProgramFolderIn(core::get_local_app_data_path())),
      PicturesFolder(ProgramFolderIn(
          core::get_special_folder_path(core::CSIDL_MYPICTURES | core::CSIDL_FLAG_CREATE))),
      CurrentFolder(CurrentDirectory()) {}

}  // namespace Logic
