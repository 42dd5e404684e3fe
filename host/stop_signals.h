#pragma once
// SIGTERM, SIGINT and SIGHUP as a request to close through the program's normal path: the
// handler only writes a byte to a pipe; a socket notifier on the main thread reads it and calls
// the function given. Given a held lock file, the handler first gives its lock back, so a program
// started right after the signal can take it while this one is still ending. The previous
// handlers come back when the object goes. One object at a
// time, made and destroyed on the main thread; the constructor throws std::system_error when the
// pipe cannot be made.
#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace Client {

class StopSignals : public QObject {
public:
    // lockToRelease: a held lock file's descriptor, or -1.
    explicit StopSignals(std::function<void()> onStop, int lockToRelease = -1);
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    void OnReadable();

    std::function<void()> onStop_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace Client
