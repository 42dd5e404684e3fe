#include "host/instance/instance_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>
#include <utility>

#include "core/log/logger.h"
#include "core/text.h"

namespace Client {

InstanceGuard::InstanceGuard(InstanceGuard&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      held_(std::exchange(other.held_, false)),
      busy_(std::exchange(other.busy_, false)) {}

InstanceGuard& InstanceGuard::operator=(InstanceGuard&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, -1);
        held_ = std::exchange(other.held_, false);
        busy_ = std::exchange(other.busy_, false);
    }
    return *this;
}

InstanceGuard::~InstanceGuard() {
    Release();
}

std::string InstanceGuard::RuntimeFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        return runtime;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = (tmp && *tmp == '/') ? tmp : "/tmp";
    folder += "/lumivale-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    // A folder of that name made by someone else is not ours to use.
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
        return {};
    }
    return folder;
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
    InstanceGuard guard;
    const std::string path = LockPath(name);
    if (path.empty()) {
        core::log::write(1, L"InstanceGuard: no runtime folder for the lock file.");
        return guard;
    }
    guard.fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (guard.fd_ < 0) {
        core::log::write(1, L"InstanceGuard: cannot open " + core::utf8_to_wide(path));
        return guard;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        guard.held_ = ::flock(guard.fd_, LOCK_EX | LOCK_NB) == 0;
        guard.busy_ = !guard.held_ && errno == EWOULDBLOCK;
        if (!guard.busy_ || std::chrono::steady_clock::now() >= deadline) {
            return guard;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void InstanceGuard::Release() {
    if (fd_ >= 0) {
        if (held_) {
            ::flock(fd_, LOCK_UN);
        }
        ::close(fd_);
    }
    fd_ = -1;
    held_ = false;
    busy_ = false;
}

}  // namespace Client
