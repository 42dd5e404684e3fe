/*
 * Finds a folder private to the user and holds an flock on a file in it as the sign of a running
 * instance. Acquire opens the file once and then repeats TryAgain on that same descriptor until
 * the lock is held, the failure is something other than busy, the time is up or the callback ends
 * the wait. The descriptor carries the lock, so whoever owns fd_ owns the instance: moves hand it
 * over and Release closes it.
 */
#include "host/instance/instance_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pwd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "core/log/logger.h"
#include "core/text.h"

namespace Client {

// The source is left with -1 and not held, so its destructor neither unlocks nor closes what moved
// here.
InstanceGuard::InstanceGuard(InstanceGuard&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      held_(std::exchange(other.held_, false)),
      busy_(std::exchange(other.busy_, false)),
      path_(std::move(other.path_)),
      problem_(std::move(other.problem_)) {}

InstanceGuard& InstanceGuard::operator=(InstanceGuard&& other) noexcept {
    if (this != &other) {
        // Gives back this guard's own lock first; overwriting fd_ would leak the descriptor and
        // keep that lock taken.
        Release();
        fd_ = std::exchange(other.fd_, -1);
        held_ = std::exchange(other.held_, false);
        busy_ = std::exchange(other.busy_, false);
        path_ = std::move(other.path_);
        problem_ = std::move(other.problem_);
    }
    return *this;
}

InstanceGuard::~InstanceGuard() {
    Release();
}

namespace {

// Empty when the path is a real folder (not a link) of this user that nobody else may enter;
// otherwise why it is not.
std::string NotPrivate(const std::string& folder) {
    struct stat info {};
    // lstat does not follow a link, so a link to a folder fails the folder test below.
    if (::lstat(folder.c_str(), &info) != 0) {
        return folder + " cannot be read: " + std::strerror(errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        return folder + " is not a folder";
    }
    if (info.st_uid != ::getuid()) {
        return "the folder " + folder + " belongs to another user";
    }
    // Any group or other bit counts: 0750 & 077 leaves 050 and is refused, 0700 leaves 0.
    if ((info.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        return "the folder " + folder + " is open to other users (mode " + mode + ")";
    }
    return {};
}

// Makes the folder and any missing folder above it (each 0700); false with the reason when it
// cannot.
bool MakeFolders(const std::string& folder, std::string& problem) {
    // The search starts at 1 to skip the leading slash. For /home/a/.cache the parts are /home,
    // /home/a and, when no slash is left and substr takes the whole text, /home/a/.cache.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        // EEXIST passes for a plain file too; a file in the middle makes the next mkdir fail, and
        // one at the end is refused by NotPrivate.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            problem = "the folder " + part + " cannot be made: " + std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
    }
}

// The user's own cache folder: $XDG_CACHE_HOME, else ~/.cache; empty without a home.
std::string CacheFolder() {
    // A relative value is ignored, since it would depend on the current folder and two starts
    // could then lock different files.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/') {
        return cache;
    }
    if (const char* home = std::getenv("HOME"); home && *home == '/') {
        return std::string(home) + "/.cache";
    }
    // The user database serves when HOME is unset or relative.
    if (const passwd* entry = ::getpwuid(::getuid());
        entry && entry->pw_dir && *entry->pw_dir == '/') {
        return std::string(entry->pw_dir) + "/.cache";
    }
    return {};
}

}  // namespace

std::string InstanceGuard::RuntimeFolder(std::string* problem) {
    // The session's runtime folder when it is private, as it should be.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        // A runtime folder that fails the check is passed over, not reported; the cache folder
        // gets its turn.
        if (NotPrivate(runtime).empty()) {
            return runtime;
        }
    }
    // Else a folder under the user's own cache folder, which no other user can name first.
    std::string why;
    const std::string cache = CacheFolder();
    const std::string folder = cache.empty() ? std::string() : cache + "/lumivale/run";
    if (folder.empty()) {
        why = "no home folder is known";
    } else if (MakeFolders(folder, why)) {
        // A folder of ours that is open to others is closed; anything else is not ours to use.
        struct stat info {};
        if (::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
            info.st_uid == ::getuid() && (info.st_mode & 077) != 0) {
            ::chmod(folder.c_str(), 0700);
        }
        // Checks again after the chmod, whose result is not looked at: if it failed, the folder is
        // still open and the reason says so.
        why = NotPrivate(folder);
    }
    if (why.empty()) {
        return folder;
    }
    if (problem != nullptr) {
        *problem = "There is no private folder for the program's lock and socket: " + why + ".";
    }
    return {};
}

std::string InstanceGuard::LockPath(const std::string& name) {
    const std::string folder = RuntimeFolder();
    return folder.empty() ? std::string() : folder + "/" + name + ".lock";
}

std::string InstanceGuard::SocketPath(const std::string& name) {
    const std::string folder = RuntimeFolder();
    return folder.empty() ? std::string() : folder + "/" + name + ".socket";
}

InstanceGuard InstanceGuard::Acquire(const std::string& name, std::chrono::milliseconds wait) {
    return Acquire(name, wait, {});
}

InstanceGuard InstanceGuard::Acquire(const std::string& name, std::chrono::milliseconds wait,
                                     const Meanwhile& meanwhile) {
    InstanceGuard guard;
    const std::string folder = RuntimeFolder(&guard.problem_);
    if (folder.empty()) {
        core::log::write(1, L"InstanceGuard: " + core::utf8_to_wide(guard.problem_));
        return guard;
    }
    const std::string path = folder + "/" + name + ".lock";
    // O_CLOEXEC matters for the lock itself: an flock lasts while any copy of the descriptor is
    // open, so a program started from here would otherwise keep it. O_NOFOLLOW refuses a link in
    // place of the file.
    guard.fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (guard.fd_ < 0) {
        guard.problem_ =
            "The lock file " + path + " cannot be opened: " + std::strerror(errno) + ".";
        core::log::write(1, L"InstanceGuard: " + core::utf8_to_wide(guard.problem_));
        return guard;
    }
    guard.path_ = path;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // The try comes before the look at the clock, so a wait of 0 still makes one attempt.
        guard.TryAgain();
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Not busy means either held or failed for a reason that waiting will not cure.
        if (!guard.busy_ || left.count() <= 0) {
            return guard;
        }
        if (meanwhile) {
            if (meanwhile(left)) {
                return guard;
            }
            // The callback may have used up some of the time, so it is measured again; a negative
            // rest makes the sleep return at once and leaves one last try.
            left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
        }
        // Sleeps 20 ms at most: with 50 ms left the sleeps are about 20, 20 and 10, and a try
        // follows each.
        std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(20)));
    }
}

bool InstanceGuard::TryAgain() {
    if (fd_ < 0 || held_) {
        return held_;
    }
    held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    // Saved at once because later calls may change errno; it counts only when the lock was not
    // taken.
    const int error = errno;
    busy_ = !held_ && error == EWOULDBLOCK;
    if (!held_ && !busy_) {
        problem_ = "The lock file " + path_ + " cannot be locked: " + std::strerror(error) + ".";
    }
    return held_;
}

void InstanceGuard::Release() {
    if (fd_ >= 0) {
        if (held_) {
            ::flock(fd_, LOCK_UN);
        }
        ::close(fd_);
    }
    // With the descriptor at -1 a second Release does nothing and TryAgain returns false.
    fd_ = -1;
    held_ = false;
    busy_ = false;
}

}  // namespace Client
