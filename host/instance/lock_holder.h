#pragma once
// Which process holds a flock lock, and whether it still runs: read from the kernel's table of
// locks (/proc/locks, bounded) and the holder's /proc/<pid>/stat. Plain POSIX calls, any thread;
// nothing here throws beyond memory exhaustion, and what cannot be read is Unknown.
#include <sys/types.h>

namespace Client {

enum class LockHolder {
    Unknown,  // no holder found (the table cannot be read, or names no process this one sees)
    Running,  // its process runs (or sleeps, or waits for the disk)
    Stopped,  // its process is stopped (a stop signal, a debugger): it cannot answer
    Gone,     // its process has ended or is a zombie: the lock goes back as its files close
};

// The holder of a lock: its process, that process's state and the processor time it has used
// (user and system, all its threads, in clock ticks), which grows while it works.
struct LockHolderInfo {
    LockHolder State = LockHolder::Unknown;
    pid_t Pid = 0;
    unsigned long long ProcessorTicks = 0;
};

// The holder of the exclusive flock lock on the file open at fd (another process's; this
// process's own lock is not looked for).
LockHolderInfo LockHolderOf(int fd);

}  // namespace Client
