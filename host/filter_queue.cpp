/*
 * Runs posted tasks one at a time, in the order they were posted, on a helper thread, or on the
 * posting thread when no helper starts. Post appends a task and starts Drain only if none is
 * running; Drain takes tasks until the queue is empty or stopped. The state is shared under one
 * lock, which is released while a task runs.
 */
#include "host/filter_queue.h"

#include <exception>

#include "core/format.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "logic/account/context/helper_crew.h"

namespace Client {

FilterQueue::~FilterQueue() {
    Stop();
}

void FilterQueue::Enable() {
    const std::lock_guard<std::mutex> guard(lock_);
    enabled_ = true;
    owner_ = std::this_thread::get_id();
}

bool FilterQueue::IsQueuing() const {
    const std::lock_guard<std::mutex> guard(lock_);
    return enabled_ && !stopped_ && owner_ == std::this_thread::get_id();
}

bool FilterQueue::IsBusy() const {
    const std::lock_guard<std::mutex> guard(lock_);
    return running_ || !tasks_.empty();
}

// Numbers requests so a late result can be told from a current one: after two calls return 1 and
// 2, IsLatest(1) is false and IsLatest(2) true.
std::uint64_t FilterQueue::Ask() {
    const std::lock_guard<std::mutex> guard(lock_);
    return ++asked_;
}

bool FilterQueue::IsLatest(std::uint64_t ask) const {
    const std::lock_guard<std::mutex> guard(lock_);
    return ask == asked_;
}

void FilterQueue::Post(std::function<void()> task) {
    {
        const std::lock_guard<std::mutex> guard(lock_);
        if (stopped_ || !task) {
            return;
        }
        tasks_.push_back(std::move(task));
        if (running_) {
            return;
        }
        // Set under the same lock as the push, so two posts cannot both start a Drain.
        running_ = true;
    }
    bool started = false;
    try {
        started = Logic::HelperCrew::OfThisThread().Start([this] { Drain(); });
    } catch (const std::exception& e) {
        core::log::write(1, core::format(L"FilterQueue: no helper thread: %s",
                                         core::utf8_to_wide(e.what()).c_str()));
    }
    if (!started) {
        Drain();
    }
}

void FilterQueue::Drain() {
    std::unique_lock<std::mutex> guard(lock_);
    while (!tasks_.empty() && !stopped_) {
        const std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        // A task may itself call Post; running_ is still true, so that only appends.
        guard.unlock();
        RunGuarded(task);
        guard.lock();
    }
    tasks_.clear();
    running_ = false;
    // Notified under the lock, so Stop cannot return and let idle_ be destroyed during this call.
    idle_.notify_all();
}

void FilterQueue::RunGuarded(const std::function<void()>& task) noexcept {
    try {
        task();
    } catch (const std::exception& e) {
        core::log::write(1, core::format(L"FilterQueue: a playlist change failed: %s",
                                         core::utf8_to_wide(e.what()).c_str()));
    } catch (...) {
        core::log::write(1, L"FilterQueue: a playlist change failed.");
    }
}

// Drops waiting tasks but waits for the running one, so a task must not call it.
void FilterQueue::Stop() {
    std::unique_lock<std::mutex> guard(lock_);
    stopped_ = true;
    tasks_.clear();
    idle_.wait(guard, [this] { return !running_; });
}

}  // namespace Client
