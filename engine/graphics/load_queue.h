#pragma once
// The renderer's loader threads: tasks (decoding and resampling pictures) run in the order they
// were queued, off the rendering thread. Tasks must not throw; the queue catches anything that
// escapes so that no exception leaves its thread. The destructor stops the threads cooperatively:
// tasks still queued are dropped (each task's owner sees its load as never finished), the running
// ones complete. Any thread may queue.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Engine::Graphics::Render {

class LoadQueue {
public:
    explicit LoadQueue(int threads);
    ~LoadQueue();
    LoadQueue(const LoadQueue&) = delete;
    LoadQueue& operator=(const LoadQueue&) = delete;

    void Post(std::function<void()> task);

private:
    void Run();

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace Engine::Graphics::Render
