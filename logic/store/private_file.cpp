/*
 * Creates private folders, replaces files through a temporary and a rename, checks names and holds
 * file locks. ReplaceFile ties most of it together: it clears old temporaries, then locks, fills
 * and flushes a new one, renames it into place and syncs the folder. The flock on a temporary is
 * the signal between writer and clean-up, so both sides must keep to it. IsSafePathElement limits
 * names to what that temporary's longer name still allows.
 */
#include "logic/store/private_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/exceptions.h"
#include "core/log/logger.h"
#include "core/text.h"

namespace Logic {

namespace {

[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& path, int error) {
    throw core::invalid_operation_exception(what + " '" + path.string() +
                                            "': " + std::strerror(error));
}

// Closes the descriptor on every way out.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Hands the descriptor to the caller; the destructor then finds -1 and closes nothing.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

void WriteAll(int fd, const std::string& bytes, const std::filesystem::path& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take only part of the data. If 4 of 10 bytes went out, the next call starts at
        // offset 4 with 6 left.
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            // A signal that arrived before anything was written is no failure, so the same piece
            // is tried again.
            if (errno == EINTR) {
                continue;
            }
            Fail("Cannot write the file", path, errno);
        }
        done += static_cast<std::size_t>(written);
    }
}

// A temporary younger than this may belong to a writer that has not locked it yet.
constexpr std::chrono::seconds kStaleAfter{10};

// The prefix of the temporaries of a file named name: ".<name>."; six letters or digits follow.
std::string TemporaryPrefix(const std::filesystem::path& file) {
    return "." + file.filename().string() + ".";
}

bool IsTemporaryOf(const std::string& entry, const std::string& prefix) {
    // For "a.config" the prefix ".a.config." has 10 characters, so ".a.config.Xy12Zq" with 16
    // matches. The size test comes first, which keeps the later iterator arithmetic within the
    // entry.
    return entry.size() == prefix.size() + 6 && entry.compare(0, prefix.size(), prefix) == 0 &&
           std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(prefix.size()), entry.end(),
                       [](char c) {
                           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                  (c >= '0' && c <= '9');
                       });
}

// Removes the temporaries of the file that a writer killed while saving left behind: a live
// writer holds an flock on its temporary from the moment it is made.
void RemoveStaleTemporaries(const std::filesystem::path& folder,
                            const std::filesystem::path& file) {
    const std::string prefix = TemporaryPrefix(file);
    const auto now = std::filesystem::file_time_type::clock::now();
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path& path = it->path();
        std::error_code ignored;
        if (!IsTemporaryOf(path.filename().string(), prefix) ||
            it->symlink_status(ignored).type() != std::filesystem::file_type::regular ||
            now - std::filesystem::last_write_time(path, ignored) < kStaleAfter || ignored) {
            continue;
        }
        // O_NOFOLLOW refuses a symbolic link put in the entry's place since the type check.
        FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        // LOCK_NB makes a held lock fail at once, so a live writer's temporary is skipped rather
        // than waited for. flock belongs to the open file description, so this also works between
        // threads of one process.
        if (fd.get() >= 0 && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
            ::unlink(path.c_str());
        }
    }
}

// Flushes the folder's own entries, which fsync on a file does not promise. Failures are ignored,
// as the new content is already in place.
void SyncFolder(const std::filesystem::path& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) {
        ::fsync(fd.get());
    }
}

}  // namespace

std::filesystem::path GetConfigHome() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative value is passed over, as it would depend on the current folder.
    if (config != nullptr && config[0] == '/') {
        return config;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        throw core::invalid_operation_exception(
            "Cannot find the configuration folder: HOME is not set.");
    }
    return std::filesystem::path(home) / ".config";
}

bool CreatePrivateFolder(const std::filesystem::path& folder, bool parents) {
    // Recursion ends at an existing parent, at the root (its own parent) or at a relative name
    // without one. With only "a" present, "a/b/c" makes "a/b" first.
    if (parents && folder.has_parent_path() && folder.parent_path() != folder) {
        std::error_code error;
        if (!std::filesystem::is_directory(folder.parent_path(), error)) {
            CreatePrivateFolder(folder.parent_path(), true);
        }
    }
    if (::mkdir(folder.c_str(), 0700) == 0) {
        return true;
    }
    // Saved at once, because the is_directory call below may change errno.
    const int error = errno;
    std::error_code ignored;
    // mkdir also reports EEXIST for a plain file, hence the second test. A folder that another
    // program made in the meantime is accepted, with false as the answer.
    if (error == EEXIST && std::filesystem::is_directory(folder, ignored)) {
        return false;
    }
    Fail("Cannot create the folder", folder, error);
}

void MakePrivateFolder(const std::filesystem::path& folder) {
    if (!CreatePrivateFolder(folder, true)) {
        std::error_code ignored;
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ignored);
    }
}

void WarnIfOthersCouldWrite(const std::filesystem::path& file, mode_t old_mode, mode_t new_mode) {
    constexpr mode_t others = S_IWGRP | S_IWOTH;
    // Compares just the write bits of group and others: 0664 to 0600 loses 0020 and warns, while
    // 0644 to 0600 had none to lose.
    if ((old_mode & others) == 0 || (new_mode & others) == (old_mode & others)) {
        return;
    }
    char modes[32];
    std::snprintf(modes, sizeof modes, "%04o; it is now %04o",
                  static_cast<unsigned>(old_mode & 07777), static_cast<unsigned>(new_mode & 07777));
    core::log::write(2, L"The file '" + core::from_path(file) +
                            L"' could be changed by other users (mode " +
                            core::utf8_to_wide(modes) + L").");
}

void RestrictFileMode(int fd, const std::filesystem::path& file, mode_t mode) {
    struct stat info {};
    // st_mode also carries the file type, so it is masked before comparing: 0100600 becomes 0600.
    if (::fstat(fd, &info) != 0 || (info.st_mode & 07777) == mode) {
        return;
    }
    if (::fchmod(fd, mode) == 0) {
        WarnIfOthersCouldWrite(file, info.st_mode, mode);
    }
}

void ReplaceFile(const std::filesystem::path& file, const std::string& bytes, mode_t mode) {
    const std::filesystem::path folder =
        file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    RemoveStaleTemporaries(folder, file);
    // mkostemp overwrites the six X's in this string, so it holds the real name afterwards.
    std::string pattern = (folder / (TemporaryPrefix(file) + "XXXXXX")).string();
    FileDescriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        Fail("Cannot create a temporary file for", file, errno);
    }
    const std::filesystem::path temporary(pattern);
    try {
        if (::flock(fd.get(), LOCK_EX) != 0) {
            Fail("Cannot lock the file", temporary, errno);
        }
        // Set before any content is written, and through fchmod because the umask does not reduce
        // its mode.
        if (::fchmod(fd.get(), mode) != 0) {
            Fail("Cannot set the mode of", temporary, errno);
        }
        WriteAll(fd.get(), bytes, temporary);
        // Flushed before the rename, so that a crash cannot leave the file's name on content that
        // never reached the disk.
        if (::fsync(fd.get()) != 0) {
            Fail("Cannot flush the file", temporary, errno);
        }
        // release() empties the guard first, so the result of close can be checked without the
        // destructor closing the same number again, which another thread might hold by then.
        if (::close(fd.release()) != 0) {
            Fail("Cannot close the file", temporary, errno);
        }
        struct stat old {};
        // Read before the rename, after which the name leads to the new file. lstat does not
        // follow a symbolic link, and rename replaces the link itself.
        const bool existed = ::lstat(file.c_str(), &old) == 0 && S_ISREG(old.st_mode);
        if (::rename(temporary.c_str(), file.c_str()) != 0) {
            Fail("Cannot replace the file", file, errno);
        }
        if (existed) {
            WarnIfOthersCouldWrite(file, old.st_mode, mode);
        }
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    SyncFolder(folder);
}

bool IsSafePathElement(const std::wstring& name, const std::wstring& suffix) {
    // Any ".." is refused, even inside a name such as "a..b".
    if (name.empty() || name == L"." || name.find(L"..") != std::wstring::npos) {
        return false;
    }
    for (const wchar_t c : name) {
        // Surrogates and values above 0x10FFFF have no UTF-8 form; 0x7F to 0x9F are control
        // characters too.
        if (c == L'/' || c == L'\\' || c < 0x20 || (c >= 0x7F && c < 0xA0) || c > 0x10FFFF ||
            (c >= 0xD800 && c <= 0xDFFF)) {
            return false;
        }
    }
    // The limit is 247 bytes, not characters: with ".config" 240 remain, enough for 120 two-byte
    // letters.
    return core::wide_to_utf8(name + suffix).size() <= LongestReplacedName;
}

FileLock::FileLock(const std::filesystem::path& path, int operation)
    : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ < 0) {
        Fail("Cannot open the lock file", path, errno);
    }
    // A signal can interrupt the wait, so EINTR starts it again. If operation includes LOCK_NB, a
    // held lock throws instead of waiting.
    while (::flock(fd_, operation) != 0) {
        if (errno != EINTR) {
            // close may change errno, so the reason is kept first. The descriptor is closed by
            // hand because a constructor that throws never runs its destructor.
            const int error = errno;
            ::close(fd_);
            Fail("Cannot lock the file", path, error);
        }
    }
}

FileLock::~FileLock() {
    ::close(fd_);  // closing the last descriptor releases the lock
}

}  // namespace Logic
