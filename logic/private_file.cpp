/*
 * Finds the configuration folder, makes folders for their owner alone, replaces files whole and
 * checks names for use in a path. ReplaceFile writes a temporary file in the target's folder,
 * flushes it, renames it over the target and then flushes the folder, so a reader finds the old
 * bytes or the new ones, not a mixture. Fail turns the error number of a failed step into an
 * exception; a failed folder flush is passed over.
 */
#include "logic/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/exceptions.h"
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
    // Hands the descriptor to the caller and leaves -1, so the destructor closes nothing.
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
    // One write may take fewer bytes than asked, so the loop goes on from the count done; a call
    // broken by a signal is simply repeated.
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail("Cannot write the file", path, errno);
        }
        done += static_cast<std::size_t>(written);
    }
}

// Makes a rename in the folder last through a crash. Errors are ignored, as the new file is
// already in place.
void SyncFolder(const std::filesystem::path& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) {
        ::fsync(fd.get());
    }
}

}  // namespace

std::filesystem::path GetConfigHome() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // An empty or relative value is passed over in favour of HOME.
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
    // Missing parents are made from the top down: with only "/a" present, "/a/b/c" makes "/a/b"
    // first. The root is its own parent, which ends the recursion.
    if (parents && folder.has_parent_path() && folder.parent_path() != folder) {
        std::error_code error;
        if (!std::filesystem::is_directory(folder.parent_path(), error)) {
            CreatePrivateFolder(folder.parent_path(), true);
        }
    }
    if (::mkdir(folder.c_str(), 0700) == 0) {
        return true;
    }
    // Saved at once, since the folder check below may change errno.
    const int error = errno;
    std::error_code ignored;
    if (error == EEXIST && std::filesystem::is_directory(folder, ignored)) {
        return false;
    }
    Fail("Cannot create the folder", folder, error);
}

void ReplaceFile(const std::filesystem::path& file, const std::string& bytes, mode_t mode) {
    const std::filesystem::path folder =
        file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    std::string name = ".";
    name += file.filename().string();
    name += ".XXXXXX";
    std::string pattern = (folder / name).string();
    // The call writes the name it chose over the X's in pattern, so temporary is built only
    // afterwards. Sharing the target's folder keeps the rename within one file system.
    FileDescriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        Fail("Cannot create a temporary file for", file, errno);
    }
    const std::filesystem::path temporary(pattern);
    try {
        // Set before any byte is written, and without regard to the umask.
        if (::fchmod(fd.get(), mode) != 0) {
            Fail("Cannot set the mode of", temporary, errno);
        }
        WriteAll(fd.get(), bytes, temporary);
        // The data must reach the disk before the rename, or a crash could leave the final name on
        // an incomplete file.
        if (::fsync(fd.get()) != 0) {
            Fail("Cannot flush the file", temporary, errno);
        }
        // Released first, so the guard does not close the same number again, even when this close
        // fails.
        if (::close(fd.release()) != 0) {
            Fail("Cannot close the file", temporary, errno);
        }
        if (::rename(temporary.c_str(), file.c_str()) != 0) {
            Fail("Cannot replace the file", file, errno);
        }
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    SyncFolder(folder);
}

bool IsSafePathElement(const std::wstring& name, const std::wstring& suffix) {
    // Two dots are refused anywhere in the name, so "a..b" fails too.
    if (name.empty() || name == L"." || name.find(L"..") != std::wstring::npos) {
        return false;
    }
    for (const wchar_t c : name) {
        if (c == L'/' || c == L'\\' || c < 0x20 || (c >= 0x7F && c < 0xA0) || c > 0x10FFFF ||
            (c >= 0xD800 && c <= 0xDFFF)) {
            return false;
        }
    }
    // The limit counts UTF-8 bytes with the suffix, not characters: 130 characters of two bytes
    // make 260 and fail.
    return core::wide_to_utf8(name + suffix).size() <= 255;
}

}  // namespace Logic
