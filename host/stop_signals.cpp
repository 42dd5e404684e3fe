/*
 * Carries stop signals from the handler to a callback run by the Qt event loop. The handler can
 * reach only file-scope state, so the constructor sets the lock and pipe before installing it, and
 * the destructor restores the old handlers before closing the pipe.
 */
#include "host/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace Client {
namespace {

constexpr std::array<int, 3> Stops{SIGTERM, SIGINT, SIGHUP};
int pipeFds[2] = {-1, -1};
int lockFd = -1;
struct sigaction previous[Stops.size()];

extern "C" void OnStopSignal(int /*signal*/) {
    // Saved and restored because flock and write may change errno under the code the signal
    // interrupted.
    const int saved = errno;
    if (lockFd >= 0) {
        ::flock(lockFd, LOCK_UN);
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

}  // namespace

StopSignals::StopSignals(std::function<void()> onStop, int lockToRelease)
    : onStop_(std::move(onStop)) {
    lockFd = lockToRelease;
    // Both ends are non-blocking: a full pipe must not stall the handler, and the read loop must
    // end once the pipe is empty.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "StopSignals: pipe");
    }
    notifier_ = std::make_unique<QSocketNotifier>(pipeFds[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { OnReadable(); });
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < Stops.size(); ++i) {
        ::sigaction(Stops[i], &action, &previous[i]);
    }
}

StopSignals::~StopSignals() {
    for (std::size_t i = 0; i < Stops.size(); ++i) {
        ::sigaction(Stops[i], &previous[i], nullptr);
    }
    notifier_.reset();
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
    lockFd = -1;
}

void StopSignals::OnReadable() {
    char bytes[16];
    bool any = false;
    // Drains everything, so three signals waiting together lead to one call of onStop_.
    while (::read(pipeFds[0], bytes, sizeof bytes) > 0) {
        any = true;
    }
    if (any && onStop_) {
        onStop_();
    }
}

}  // namespace Client
