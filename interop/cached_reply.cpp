/*
 * Keeps replies as files in a cache folder, in two ways. SaveCachedReply writes a finished reply
 * straight over the old file, and ReadCachedReply reads it back under the same cleaned name.
 * KeptReplyFile takes a reply in pieces: the first Write opens a hidden part file, Commit renames
 * it over the kept one, and Drop deletes it when the reply is given up. A killed program never
 * gets to Drop, so RemoveAbandonedParts sweeps the folder for part files and takes those whose
 * lock it can get.
 */
#include "interop/cached_reply.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <new>
#include <utility>

#include "core/log/logger.h"
#include "core/process.h"
#include "core/text.h"
#include "interop/file_bytes.h"

namespace Interop {

namespace {

// The caller's warning text exactly as given; the system's reason follows at debug level.
void log_failure(const std::wstring& warning, const std::exception& e) {
    core::log::write(2, warning);
    core::log::write(4, core::utf8_to_wide(std::string(e.what())));
}

// Writes all the bytes to the open file; false when a write fails.
bool WriteAll(int fd, const char* data, std::size_t left) {
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        // A signal may interrupt the call before a byte is written; that is no failure, and the
        // same bytes are tried again.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// Writes the bytes to the file, replacing what it held; false when it cannot be opened. A write
// that fails midway leaves the file as far as it got.
bool WriteWhole(const std::filesystem::path& file, const std::string& bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    WriteAll(fd, bytes.data(), bytes.size());
    ::close(fd);
    return true;
}

}  // namespace

std::wstring SafeFileName(const std::wstring& name) {
    std::wstring safe;
    safe.reserve(name.size());
    for (const wchar_t c : name) {
        // A dot is replaced only when the name built so far ends in one, so "a..b" becomes "a._b"
        // and "a...b" becomes "a._.b", while the single dot of an extension stays.
        const bool bad = c < 0x20 || c == 0x7F || c == L'/' || c == L'\\' || c == L':' ||
                         c == L'*' || c == L'?' || c == L'"' || c == L'<' || c == L'>' ||
                         c == L'|' || (c == L'.' && !safe.empty() && safe.back() == L'.');
        safe += bad ? L'_' : c;
    }
    // Joined to the folder, an empty name or "." would mean the folder itself and not a file in
    // it.
    if (safe.empty() || safe == L".") {
        safe = L"_";
    }
    return safe;
}

bool ReadCachedReply(const std::wstring& folder, const std::wstring& file_name, std::size_t most,
                     std::string& bytes) {
    const std::filesystem::path file =
        core::to_path(folder) / core::to_path(SafeFileName(file_name));
    try {
        return ReadFileBytes(file, most, bytes) == FileBytes::Read;
    } catch (const std::bad_alloc&) {
        bytes.clear();
        return false;
    }
}

void SaveCachedReply(const std::wstring& folder, const std::wstring& file_name,
                     const std::string& reply, const std::wstring& path_failure,
                     const std::wstring& save_failure) {
    try {
        const std::filesystem::path dir = core::to_path(folder);
        const std::filesystem::path file = dir / core::to_path(SafeFileName(file_name));
        // The folder is usually there already: the file is written without looking first.
        if (!reply.empty() && WriteWhole(file, reply)) {
            return;
        }
        // Reached when the first write could not open its file, or when the reply is empty. An
        // empty reply still gets its folder made, but no file is written and an older one stays.
        bool exists = false;
        try {
            if (!std::filesystem::exists(dir)) {
                std::filesystem::create_directories(dir);
            }
            exists = std::filesystem::exists(dir);
        } catch (const std::filesystem::filesystem_error& e) {
            log_failure(path_failure, e);
            return;
        }
        if (!exists || reply.empty()) {
            return;
        }
        WriteWhole(file, reply);
    } catch (const std::exception& e) {
        log_failure(save_failure, e);
    }
}

void RemoveAbandonedParts(const std::wstring& folder) noexcept {
    try {
        std::error_code error;
        // With the error code given, a missing or unreadable folder does not throw: the loop is
        // not entered and nothing is logged.
        std::filesystem::directory_iterator entries(core::to_path(folder), error);
        for (const std::filesystem::directory_iterator end; !error && entries != end;
             entries.increment(error)) {
            const std::string name = entries->path().filename().string();
            // The suffix alone has five characters and starts with a dot, so the least length of
            // six keeps a file called just ".part" out of the sweep.
            if (name.size() < 6 || name.front() != '.' || !name.ends_with(".part")) {
                continue;
            }
            if (RemoveUnheldFile(entries->path())) {
                core::log::write(3, L"A reply's file left unfinished was removed: " +
                                        core::from_path(entries->path()));
            }
        }
    } catch (const std::exception& e) {
        core::log::write(2, L"The unfinished replies' files could not be looked for: " +
                                core::utf8_to_wide(e.what()));
    }
}

bool RemoveUnheldFile(const std::filesystem::path& file) noexcept {
    // O_NOFOLLOW makes the open fail on a symbolic link, and O_NONBLOCK keeps it from waiting on a
    // pipe that has no writer.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // Nobody writes it when nobody holds it: it goes while this one holds it.
    struct stat status {};
    // The tests run from left to right and stop at the first that fails, so the unlink is reached
    // only for a regular file whose lock was obtained. LOCK_NB gives up at once when a writer
    // holds the lock.
    const bool removed = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                         ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(file.c_str()) == 0;
    ::close(fd);
    return removed;
}

KeptReplyFile::KeptReplyFile(std::wstring folder, std::wstring file_name, std::wstring path_failure,
                             std::wstring save_failure)
    : folder_(std::move(folder)),
      file_name_(SafeFileName(file_name)),
      path_failure_(std::move(path_failure)),
      save_failure_(std::move(save_failure)) {}

KeptReplyFile::~KeptReplyFile() {
    Drop();
}

bool KeptReplyFile::Open() noexcept {
    try {
        const std::filesystem::path dir = core::to_path(folder_);
        // The part file lies in the same folder as the kept one, so the rename in Commit stays
        // within one directory. The fresh id gives each writer its own file, and O_EXCL refuses a
        // name that already exists.
        part_ = dir / core::to_path(L"." + file_name_ + L"." +
                                    core::guid_to_string(core::create_guid()) + L".part");
        const auto open = [&] {
            return ::open(part_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        };
        // The folder is usually there already: the file is opened without looking first.
        fd_ = open();
        if (fd_ < 0) {
            try {
                std::filesystem::create_directories(dir);
            } catch (const std::filesystem::filesystem_error& e) {
                log_failure(path_failure_, e);
                return false;
            }
            fd_ = open();
        }
        // Held until it is closed: a start's clean-up leaves a file being written.
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_EX | LOCK_NB);
        }
        return fd_ >= 0;
    } catch (const std::exception& e) {
        log_failure(save_failure_, e);
        return false;
    }
}

void KeptReplyFile::Write(const char* data, std::size_t size) noexcept {
    if (failed_ || size == 0) {
        return;
    }
    // The file is opened by the first bytes, so a reply without any leaves no part file. After a
    // failure failed_ stays set, which turns later writes and Commit into no-ops: a reply with a
    // gap in it never replaces the kept one.
    if ((fd_ < 0 && !Open()) || !WriteAll(fd_, data, size)) {
        Drop();
        failed_ = true;
    }
}

void KeptReplyFile::Commit() noexcept {
    if (failed_ || fd_ < 0) {
        return;
    }
    // The member is emptied before the close, so that Drop at the end does not close the same
    // descriptor again.
    const int fd = std::exchange(fd_, -1);
    std::error_code error;
    // Closing can still report a write error that was held back, so the rename is tried only after
    // it succeeds.
    if (::close(fd) != 0) {
        error = std::make_error_code(std::errc::io_error);
    } else {
        std::filesystem::rename(part_, core::to_path(folder_) / core::to_path(file_name_), error);
    }
    if (!error) {
        // With the path cleared, Drop has nothing left to remove. After an error the path is still
        // set, and Drop deletes the part file.
        part_.clear();
    } else {
        core::log::write(2, save_failure_);
        core::log::write(4, core::utf8_to_wide(error.message()));
    }
    Drop();
}

void KeptReplyFile::Drop() noexcept {
    if (fd_ >= 0) {
        ::close(std::exchange(fd_, -1));
    }
    if (!part_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(part_, ignored);
        part_.clear();
    }
}

}  // namespace Interop
