/*
 * Hands tasks to long-lived helper threads and counts a group's tasks until they end. Start puts a
 * task in a helper's slot under the crew's lock; Serve takes it out, runs it unlocked, then runs
 * its ended callback, which for a TaskGroup lowers the count Wait watches. The crew's lock and the
 * group's lock are never held together.
 */
#include "logic/account/context/helper_crew.h"

#include <system_error>

namespace Logic {

namespace {

// Runs the function, if any, and destroys it; what it throws is dropped, so that nothing leaves
// the helper thread (a task reports its own failures).
void RunOnce(std::function<void()>& function) noexcept {
    try {
        if (function) {
            function();
        }
    } catch (...) {
    }
    function = nullptr;
}

}  // namespace

HelperCrew& HelperCrew::OfThisThread() {
    thread_local HelperCrew crew;
    return crew;
}

HelperCrew::~HelperCrew() {
    {
        const std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
        for (const auto& helper : helpers_) {
            helper->wake.notify_one();
        }
    }
    // Joined without the lock, which Serve needs to finish its task and leave.
    for (const auto& helper : helpers_) {
        helper->thread.join();
    }
}

bool HelperCrew::Start(std::function<void()> task, std::function<void()> ended) {
    const std::lock_guard<std::mutex> guard(lock_);
    for (const auto& helper : helpers_) {
        if (!helper->busy) {
            helper->busy = true;
            helper->task = std::move(task);
            helper->ended = std::move(ended);
            helper->wake.notify_one();
            return true;
        }
    }
    // Room is made first, so that push_back cannot throw once the thread runs: destroying a
    // joinable std::thread ends the program.
    helpers_.reserve(helpers_.size() + 1);
    auto helper = std::make_unique<Helper>();
    helper->busy = true;
    helper->task = std::move(task);
    helper->ended = std::move(ended);
    try {
        helper->thread = std::thread([this, raw = helper.get()] { Serve(*raw); });
    } catch (const std::system_error&) {
        return false;
    }
    helpers_.push_back(std::move(helper));
    return true;
}

std::size_t HelperCrew::Size() const {
    const std::lock_guard<std::mutex> guard(lock_);
    return helpers_.size();
}

void HelperCrew::Serve(Helper& helper) {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        helper.wake.wait(guard, [&] { return stopping_ || helper.task; });
        // Stopping alone does not end the loop: a task already handed over is still run.
        if (!helper.task) {
            return;
        }
        std::function<void()> task = std::move(helper.task);
        std::function<void()> ended = std::move(helper.ended);
        helper.task = nullptr;
        helper.ended = nullptr;
        guard.unlock();
        RunOnce(task);
        guard.lock();
        // Idle before ended runs, so that a caller it wakes can reuse this helper; a task handed
        // over meanwhile stays in the slot, where the next wait finds it without a wake-up.
        helper.busy = false;
        guard.unlock();
        RunOnce(ended);
        guard.lock();
    }
}

bool TaskGroup::Start(std::function<void()> task) {
    {
        const std::lock_guard<std::mutex> guard(lock_);
        // Counted first, as the task may end before Start returns: from 0, Ended would wrap the
        // count.
        ++running_;
    }
    bool started = false;
    try {
        started = crew_.Start(std::move(task), [this] { Ended(); });
    } catch (...) {
        Ended();
        throw;
    }
    if (!started) {
        Ended();
    }
    return started;
}

void TaskGroup::Wait() {
    std::unique_lock<std::mutex> guard(lock_);
    done_.wait(guard, [&] { return running_ == 0; });
}

void TaskGroup::Ended() {
    // Notified under the lock: once it is released, the group may be gone.
    const std::lock_guard<std::mutex> guard(lock_);
    --running_;
    done_.notify_all();
}

}  // namespace Logic
