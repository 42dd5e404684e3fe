#include "logic/store/held_temp_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "core/exceptions.h"
#include "core/format.h"
#include "core/log/logger.h"
#include "core/process.h"
#include "core/text.h"

namespace Logic {

namespace {

// An open descriptor of the folder, flock'ed exclusively; -1 when the lock is not to be had.
int LockFolder(const std::string& folder, bool wait) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A new held folder; `lockFd` receives the descriptor that holds it (closing it lets it go).
std::string MakeHeldTempFolder(const char* prefix, int& lockFd) {
    // A clean-up that took the lock first has removed the folder: the descriptor then names a
    // deleted folder, and a fresh one is made.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string pattern = core::wide_to_utf8(core::get_temp_directory()) + prefix + "XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            break;
        }
        const int fd = LockFolder(pattern, true);
        struct stat info {};
        if (fd >= 0 && ::fstat(fd, &info) == 0 && info.st_nlink > 0) {
            lockFd = fd;
            return pattern;
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    throw core::invalid_operation_exception("Cannot make a temporary folder in '" +
                                            core::wide_to_utf8(core::get_temp_directory()) + "'.");
}

}  // namespace

HeldTempFolder::HeldTempFolder(const char* prefix) : Folder(MakeHeldTempFolder(prefix, LockFd)) {}

HeldTempFolder::~HeldTempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(Folder, ignored);
    ::close(LockFd);
}

std::size_t RemoveLeftoverTempFolders(const char* prefix) {
    std::size_t removed = 0;
    std::error_code error;
    const std::filesystem::path temp = core::to_path(core::get_temp_directory());
    for (std::filesystem::directory_iterator it(temp, error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path folder = it->path();
        std::error_code kind;
        if (folder.filename().string().rfind(prefix, 0) != 0 || !it->is_directory(kind) ||
            it->is_symlink(kind)) {
            continue;
        }
        // Only this user's own folders, and only those no live process holds.
        struct stat info {};
        if (::lstat(folder.c_str(), &info) != 0 || info.st_uid != ::geteuid()) {
            continue;
        }
        const int fd = LockFolder(folder.string(), false);
        if (fd < 0) {
            continue;
        }
        std::error_code failed;
        std::filesystem::remove_all(folder, failed);
        ::close(fd);
        if (failed) {
            core::log::write(
                2, core::format(L"RemoveLeftoverTempFolders: cannot remove '%s' (%s).",
                                core::from_path(folder), core::utf8_to_wide(failed.message())));
        } else {
            ++removed;
        }
    }
    return removed;
}

}  // namespace Logic
