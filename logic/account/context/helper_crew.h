#pragma once
// The helper threads of one thread. HelperCrew::OfThisThread is the calling thread's crew, made on
// first use and kept until that thread ends, so the helpers it starts (with their kept-alive
// connections and warm heaps) serve every task the thread hands out, sign-in after sign-in. A
// helper runs one task at a time; an exception a task lets out is dropped there, so none leaves
// its helper thread. The crew's end waits for the running tasks, then stops and joins its helpers.
// TaskGroup is one piece of work spread over a crew: its tasks, and a wait for all of them.
// Thread-safe; a task must not wait for the thread whose crew runs it.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Logic {

class HelperCrew {
public:
    HelperCrew() = default;
    ~HelperCrew();
    HelperCrew(const HelperCrew&) = delete;
    HelperCrew& operator=(const HelperCrew&) = delete;

    // The calling thread's crew.
    static HelperCrew& OfThisThread();

    // Runs the task on an idle helper, or on a new one when none is idle; false (the task not
    // run) when no thread could be started. `ended`, when given, runs on the helper once the task
    // has ended and been destroyed and the helper is idle again.
    bool Start(std::function<void()> task, std::function<void()> ended = {});

    // The helpers started so far.
    std::size_t Size() const;

private:
    struct Helper {
        std::function<void()> task;   // handed over, not yet taken
        std::function<void()> ended;  // goes with the task
        bool busy = false;            // from the hand-over to the task's end
        std::condition_variable wake;
        std::thread thread;
    };
    void Serve(Helper& helper);

    mutable std::mutex lock_;
    bool stopping_ = false;
    std::vector<std::unique_ptr<Helper>> helpers_;
};

// Tasks started on a crew, and the wait for them; the group's end waits too.
class TaskGroup {
public:
    explicit TaskGroup(HelperCrew& crew) : crew_(crew) {}
    ~TaskGroup() { Wait(); }
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // As HelperCrew::Start; the task counts as running until its helper is idle again.
    bool Start(std::function<void()> task);
    // Returns once every task started so far has ended.
    void Wait();

private:
    void Ended();

    HelperCrew& crew_;
    std::mutex lock_;
    std::condition_variable done_;
    std::size_t running_ = 0;
};

}  // namespace Logic
