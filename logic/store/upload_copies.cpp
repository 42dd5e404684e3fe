#include "logic/store/upload_copies.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string_view>

#include "core/exceptions.h"
#include "core/format.h"
#include "core/log/logger.h"
#include "core/process.h"
#include "core/text.h"

namespace Logic {

namespace {

constexpr char FolderPrefix[] = "lumivale-upload-";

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

// A new private folder, locked: a clean-up that took the lock first has removed it, so the
// descriptor then names a deleted folder and a fresh one is made.
std::string MakeLockedFolder(int& lockFd) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string pattern =
            core::wide_to_utf8(core::get_temp_directory()) + FolderPrefix + "XXXXXX";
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
    throw core::invalid_operation_exception("Cannot create a folder for the upload copies.");
}

// The copies are JPEG files written under the name the image scaler knows for JPEG: a source
// named "x.jpeg" (any letter case) gives "x.jpg".
std::wstring CopyName(const std::wstring& name) {
    constexpr std::wstring_view long_suffix = L".jpeg";
    if (name.size() < long_suffix.size()) {
        return name;
    }
    std::wstring suffix = name.substr(name.size() - long_suffix.size());
    for (wchar_t& c : suffix) {
        if (c >= L'A' && c <= L'Z') {
            c = static_cast<wchar_t>(c - L'A' + L'a');
        }
    }
    return suffix == long_suffix ? name.substr(0, name.size() - long_suffix.size()) + L".jpg"
                                 : name;
}

}  // namespace

UploadCopies::UploadCopies(IImageScaler& scaler, const std::wstring& source,
                           const std::wstring& name) {
    Folder = core::utf8_to_wide(MakeLockedFolder(LockFd));
    const std::filesystem::path folder = core::to_path(Folder);
    const std::wstring copy = CopyName(name);
    Original = core::from_path(folder / core::to_path(L"original_" + copy));
    Thumb = core::from_path(folder / core::to_path(L"thumb_" + copy));
    try {
        scaler.ResizeAndSaveAll(
            source, {{Original, OriginalWidth, OriginalHeight}, {Thumb, ThumbWidth, ThumbHeight}},
            false);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        ::close(LockFd);
        throw;
    }
}

UploadCopies::~UploadCopies() {
    std::error_code ignored;
    std::filesystem::remove_all(core::to_path(Folder), ignored);
    ::close(LockFd);
}

std::size_t RemoveLeftoverUploadCopies() {
    std::size_t removed = 0;
    std::error_code error;
    const std::filesystem::path temp = core::to_path(core::get_temp_directory());
    for (std::filesystem::directory_iterator it(temp, error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path folder = it->path();
        std::error_code kind;
        if (folder.filename().string().rfind(FolderPrefix, 0) != 0 || !it->is_directory(kind) ||
            it->is_symlink(kind)) {
            continue;
        }
        // Only this user's own folders, and only those no live upload holds.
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
                2, core::format(L"RemoveLeftoverUploadCopies: cannot remove '%s' (%s).",
                                core::from_path(folder), core::utf8_to_wide(failed.message())));
        } else {
            ++removed;
        }
    }
    return removed;
}

}  // namespace Logic
