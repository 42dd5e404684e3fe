/*
 * Runs posted tasks on a fixed set of threads. Post and the workers share the queue and the stop
 * flag under one lock, and a condition variable wakes a sleeping worker for a new task, or all of
 * them to stop.
 */
#include "engine/graphics/load_queue.h"

#include "core/log/logger.h"

namespace Engine::Graphics::Render {

LoadQueue::LoadQueue(int threads) {
    for (int i = 0; i < threads; ++i) {
        threads_.emplace_back([this] { Run(); });
    }
}

LoadQueue::~LoadQueue() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
        tasks_.clear();
    }
    // Every worker must wake to see the flag, or join would wait forever.
    wake_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

void LoadQueue::Post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (stopping_) {
            return;
        }
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void LoadQueue::Run() {
    for (;;) {
        // Declared inside the loop so that a finished task and what it captured are released
        // before the next wait.
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> guard(lock_);
            wake_.wait(guard, [this] { return stopping_ || !tasks_.empty(); });
            // Checked before the queue, so stopping wins over waiting tasks.
            if (stopping_) {
                return;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Runs with the lock released, so other workers can take tasks and a task may itself call
        // Post.
        try {
            task();
        } catch (...) {
            core::log::write(1, L"LoadQueue: a task failed.");
        }
    }
}

}  // namespace Engine::Graphics::Render
