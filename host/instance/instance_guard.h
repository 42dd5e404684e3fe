#pragma once
// One running instance per user and program: an exclusive, non-waiting flock on a lock file in
// the user's runtime folder ($XDG_RUNTIME_DIR when it is the user's and closed to others, else
// lumivale/run in the user's cache folder, made 0700 and checked the same way). The lock file is
// never removed: the kernel drops the lock when its holder ends (also after a crash), so a stale
// lock cannot exist and no second process can slip in between an unlink and a lock. A guard that
// could not open or lock the file is not held and says why (Problem); nothing here throws.
// Release gives the lock back only when this process took it. Any thread, one guard per process.
#include <chrono>
#include <functional>
#include <string>

#include "host/instance/lock_holder.h"

namespace Client {

// How long a start waits for an instance that is ending (a killed one keeps its lock until the
// last of its threads has gone) to give its lock back.
inline constexpr std::chrono::milliseconds EndingInstanceWait(2000);

class InstanceGuard {
public:
    InstanceGuard() = default;
    InstanceGuard(InstanceGuard&& other) noexcept;
    InstanceGuard& operator=(InstanceGuard&& other) noexcept;
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;
    ~InstanceGuard();

    // Opens (creating when needed) the lock file of that name and tries to lock it; while another
    // process holds it, tries again for up to `wait` (at once only, by default).
    static InstanceGuard Acquire(const std::string& name,
                                 std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    // The same wait, calling `meanwhile` with the time left of it after each busy try; the wait
    // ends, the lock still busy, as soon as `meanwhile` returns true.
    using Meanwhile = std::function<bool(std::chrono::milliseconds left)>;
    static InstanceGuard Acquire(const std::string& name, std::chrono::milliseconds wait,
                                 const Meanwhile& meanwhile);
    // Tries once more for the lock that a guard found busy; true when it is held now.
    bool TryAgain();
    // Unlocks when held and closes the file.
    void Release();

    bool IsHeld() const { return held_; }
    // True when the lock file opened but another process holds its lock (a running instance);
    // false when held here or when the file could not be opened or locked for another reason.
    bool IsBusy() const { return busy_; }
    // The process that holds the lock a busy guard found taken, and its state (lock_holder.h);
    // Unknown when the guard is not busy.
    LockHolderInfo Holder() const { return busy_ ? LockHolderOf(fd_) : LockHolderInfo{}; }
    // The held lock file's descriptor (-1 when not held), for a signal handler that gives the
    // lock back at once: flock(fd, LOCK_UN) is safe there, and Release later still closes it.
    int HeldDescriptor() const { return held_ ? fd_ : -1; }
    // Why the lock could be neither taken nor found busy (no private folder, a file that cannot
    // be opened), as a sentence for the user; empty otherwise.
    const std::string& Problem() const { return problem_; }

    // The folder that holds the lock file and the instance socket (see above); empty, with the
    // reason in `problem` when given, when none can be had.
    static std::string RuntimeFolder(std::string* problem = nullptr);
    // <runtime folder>/<name>.lock and <runtime folder>/<name>.socket.
    static std::string LockPath(const std::string& name);
    static std::string SocketPath(const std::string& name);

private:
    int fd_ = -1;
    bool held_ = false;
    bool busy_ = false;
    std::string path_;  // the lock file's
    std::string problem_;
};

}  // namespace Client
