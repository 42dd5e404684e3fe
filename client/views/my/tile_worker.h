#pragma once
// The worker thread of a list of My Lumivale: one std::thread runs tasks of plain data posted from
// the interface thread (the account's rows listed from the record cache, a tile or a gallery's
// thumbnail read from its file into a QImage), the task posted last first, so after a scroll the
// tiles on screen come before those scrolled past. A task gives back a finish, which runs on the
// interface thread: a timer there takes the finished results from the queue while any work is
// outstanding. The queue is a std::mutex and condition variable; nothing crosses the threads
// through Qt. The thread starts with the first task and is stopped cooperatively and joined,
// without the lock, when the worker goes. A task's or a finish's failure is logged and the work
// goes on.
#include <QObject>
#include <QTimer>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Client::photo_tiles {

class TileWorker : public QObject {
    Q_OBJECT
public:
    // Runs on the interface thread; an empty finish does nothing.
    using Finish = std::function<void()>;
    // Runs on the worker: must touch only its own data and what is guarded by a std::mutex.
    using Task = std::function<Finish()>;
    // How often the interface thread looks for finished work while any is outstanding.
    static constexpr int kPollMs = 8;

    explicit TileWorker(QObject* parent = nullptr);
    ~TileWorker() override;
    TileWorker(const TileWorker&) = delete;
    TileWorker& operator=(const TileWorker&) = delete;

    void Post(Task task);
    // Drops the tasks not started and the finishes not yet run; a task under way ends, and its
    // finish is delivered (its caller knows it by its ticket).
    void Clear();
    // Blocks until no task is queued or under way, then runs the finishes (tests, the end).
    void WaitIdle();
    // Whether the timer looks for finished work now: only while any is outstanding.
    bool IsPolling() const { return poll_.isActive(); }

private:
    void Run();
    void Deliver();
    void Stop();

    std::mutex lock_;
    std::condition_variable wake_;  // tasks came, or the worker is to stop
    std::condition_variable idle_;  // the last task ended
    std::vector<Task> tasks_;
    std::vector<Finish> done_;
    bool busy_ = false;
    bool stop_ = false;
    QTimer poll_;
    std::thread thread_;
};

}  // namespace Client::photo_tiles
