#include "host/instance/lock_holder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

namespace Client {
namespace {

// What is read of the table of locks at most; a machine with more locks than this holds is not
// searched further.
constexpr std::size_t MaxTableBytes = 4 << 20;

// The whole file, up to `limit` bytes (a file of the proc file system has no size to ask).
std::string ReadFile(const std::string& path, std::size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string text;
    char bytes[8192];
    while (text.size() < limit) {
        const ssize_t got = ::read(fd, bytes, sizeof bytes);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        text.append(bytes, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

// The process that holds a flock lock on the file, or 0. The table's lines read
// "<n>: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF" (hexadecimal device numbers);
// a waiter's line has "->" after the number and is not a holder's.
pid_t FindFlockHolder(const struct stat& file) {
    char device[64];
    std::snprintf(device, sizeof device, "%02x:%02x:%llu", major(file.st_dev), minor(file.st_dev),
                  static_cast<unsigned long long>(file.st_ino));
    char inode[32];
    std::snprintf(inode, sizeof inode, ":%llu", static_cast<unsigned long long>(file.st_ino));
    const std::string table = ReadFile("/proc/locks", MaxTableBytes);
    pid_t sameInode = 0;
    int sameInodeCount = 0;
    std::size_t start = 0;
    while (start < table.size()) {
        std::size_t end = table.find('\n', start);
        if (end == std::string::npos) {
            end = table.size();
        }
        const std::string line = table.substr(start, end - start);
        start = end + 1;
        char kind[16] = {};
        char where[64] = {};
        long pid = 0;
        if (std::sscanf(line.c_str(), "%*[^:]: %15s %*s %*s %ld %63s", kind, &pid, where) != 3 ||
            std::string_view(kind) != "FLOCK" || pid <= 0) {
            continue;
        }
        const std::string_view at(where);
        if (at == device) {
            return static_cast<pid_t>(pid);
        }
        // A file system that stats under another device than it locks under (an overlay): the
        // inode alone, when only one holder has it.
        const std::string_view tail(inode);
        if (at.size() > tail.size() && at.substr(at.size() - tail.size()) == tail) {
            sameInode = static_cast<pid_t>(pid);
            ++sameInodeCount;
        }
    }
    return sameInodeCount == 1 ? sameInode : 0;
}

// The state letter of the process ('R', 'S', 'D', 'T', 't', 'Z', ...; 0 when it is gone) and the
// processor time it has used.
void ReadProcess(pid_t pid, LockHolderInfo& info) {
    const std::string line = ReadFile("/proc/" + std::to_string(pid) + "/stat", 4096);
    // "pid (name) S ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime
    // ...": the name may hold blanks and brackets, so the last ")" ends it.
    const std::size_t end = line.rfind(')');
    char state = 0;
    unsigned long long user = 0;
    unsigned long long system = 0;
    if (end == std::string::npos ||
        std::sscanf(line.c_str() + end + 1, " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu",
                    &state, &user, &system) < 1) {
        state = 0;
    }
    info.ProcessorTicks = user + system;
    switch (state) {
        case 0:
        case 'Z':
        case 'X':
        case 'x':
            info.State = LockHolder::Gone;
            break;
        case 'T':
        case 't':
            info.State = LockHolder::Stopped;
            break;
        default:
            info.State = LockHolder::Running;
            break;
    }
}

}  // namespace

LockHolderInfo LockHolderOf(int fd) {
    LockHolderInfo info;
    struct stat file {};
    if (fd < 0 || ::fstat(fd, &file) != 0) {
        return info;
    }
    info.Pid = FindFlockHolder(file);
    if (info.Pid > 0) {
        ReadProcess(info.Pid, info);
    }
    return info;
}

}  // namespace Client
