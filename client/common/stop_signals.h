#pragma once
// SIGTERM, SIGINT and SIGHUP as a request to close through the program's normal path: the
// handler only writes a byte to a pipe; a socket notifier on the main thread reads it and calls
// the function given. The previous handlers come back when the object goes. One object at a
// time, made and destroyed on the main thread; the constructor throws std::system_error when the
// pipe cannot be made.
#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace Client {

class StopSignals : public QObject {
public:
    explicit StopSignals(std::function<void()> onStop);
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    void OnReadable();

    std::function<void()> onStop_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace Client
