#pragma once
// A line of jobs beside the job queue's worker, for the reads a view asks for as it opens (a
// friend's photo list read again), so that the jobs the user starts on the worker never wait
// behind them.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace Engine::Net {
class CancelFlag;
}

namespace Logic {

class IOReq;

// Owns its queue and one thread, started with the first job; runs its jobs one at a time, first
// in first out, and does not queue a job that stands for the same work as one queued or running
// (IOReq::IsSame). Its jobs' requests carry the lane's cancel flag: Stop releases the queued jobs
// unrun, refuses later ones and cuts the running job's requests short (it makes no further
// attempt); Join then waits for that job and joins the thread. Thread-safe; a job run here may
// wait for the worker, never for the lane.
class JobLane {
public:
    JobLane();
    // Joins the lane.
    ~JobLane();
    JobLane(const JobLane&) = delete;
    JobLane& operator=(const JobLane&) = delete;

    // Queues the job at the back; false, the job released unrun, when the same work is queued or
    // running, once stopped, or when the lane's thread could not be started.
    bool Add(std::shared_ptr<IOReq> job);
    // No job starts any more; the running one's requests are cancelled. Waits for nothing;
    // idempotent.
    void Stop();
    // Stop, then waits for the running job and joins the thread; idempotent. On the lane's own
    // thread it only stops.
    void Join();

private:
    void Work();

    std::mutex Lock;
    std::condition_variable Wake;
    std::deque<std::shared_ptr<IOReq>> Queue;
    std::shared_ptr<IOReq> Running;
    bool Stopping = false;
    const std::shared_ptr<Engine::Net::CancelFlag> Cancel;
    std::mutex JoinLock;
    std::thread Thread;  // started under Lock by the first Add
};

}  // namespace Logic
