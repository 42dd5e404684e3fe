/*
 * Runs posted tasks on one thread and their finishes on the interface thread. Post queues a task
 * and starts the thread and the timer when needed; Run takes tasks and queues the finish each
 * gives back; Deliver, called by the timer or WaitIdle, runs those finishes. The two queues, busy_
 * and stop_ are shared under lock_, while tasks and finishes run outside it.
 */
#include "client/views/my/tile_worker.h"

#include <exception>
#include <string>
#include <utility>

#include "core/log/logger.h"
#include "core/text.h"

namespace Client::photo_tiles {

namespace {

void LogFailure(const char* where, const std::exception* error) {
    core::log::write(
        1, L"MyLumivaleMyPhotosList: " + core::utf8_to_wide(where) +
               (error != nullptr ? L": " + core::utf8_to_wide(error->what()) : std::wstring(L".")));
}

}  // namespace

TileWorker::TileWorker(QObject* parent) : QObject(parent) {
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, [this] { Deliver(); });
}

TileWorker::~TileWorker() {
    Stop();
}

void TileWorker::Post(Task task) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
    if (!thread_.joinable()) {
        // The task is queued already, so the new thread's first wait sees it although the notify
        // came before the thread existed.
        thread_ = std::thread([this] { Run(); });
    }
    if (!poll_.isActive()) {
        poll_.start();
    }
}

void TileWorker::Clear() {
    std::vector<Task> tasks;
    std::vector<Finish> done;
    {
        std::lock_guard<std::mutex> guard(lock_);
        tasks.swap(tasks_);
        done.swap(done_);
    }
    // What they hold goes here, outside the lock.
}

void TileWorker::WaitIdle() {
    {
        std::unique_lock<std::mutex> guard(lock_);
        // stop_ also ends the wait, since Stop may leave nobody to empty the queue.
        idle_.wait(guard, [this] { return (tasks_.empty() && !busy_) || stop_; });
    }
    Deliver();
}

void TileWorker::Run() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return stop_ || !tasks_.empty(); });
        if (stop_) {
            return;
        }
        Task task = std::move(tasks_.back());
        tasks_.pop_back();
        // Set under the lock that took the task, so nobody sees an empty queue and an idle worker
        // while a task is in hand.
        busy_ = true;
        guard.unlock();
        Finish finish;
        try {
            finish = task();
        } catch (const std::exception& error) {
            LogFailure("a task of the worker failed", &error);
        } catch (...) {
            LogFailure("a task of the worker failed", nullptr);
        }
        task = nullptr;  // what the task held goes before the lock is taken again
        guard.lock();
        busy_ = false;
        // A task that threw leaves finish empty, so nothing is queued for it.
        if (finish) {
            done_.push_back(std::move(finish));
        }
        if (tasks_.empty()) {
            idle_.notify_all();
        }
    }
}

void TileWorker::Deliver() {
    std::vector<Finish> done;
    bool outstanding = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        done.swap(done_);
        outstanding = busy_ || !tasks_.empty();
    }
    // The timer stops before the finishes run: a finish may call Post, and stopping afterwards
    // would silence the timer that Post had just started.
    if (!outstanding) {
        poll_.stop();
    }
    for (Finish& finish : done) {
        try {
            finish();
        } catch (const std::exception& error) {
            LogFailure("a drawn tile was not taken", &error);
        } catch (...) {
            LogFailure("a drawn tile was not taken", nullptr);
        }
    }
}

void TileWorker::Stop() {
    poll_.stop();
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
        tasks_.clear();
    }
    wake_.notify_all();
    idle_.notify_all();
    if (thread_.joinable()) {
        thread_.join();  // without the lock: the worker takes it to end its task
    }
    // Cleared only after the join, because a task under way at the stop still adds its finish.
    std::lock_guard<std::mutex> guard(lock_);
    done_.clear();
}

}  // namespace Client::photo_tiles
