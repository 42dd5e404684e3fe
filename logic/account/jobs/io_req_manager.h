#pragma once
// The process-wide job queue: first-in first-out, one worker thread that runs the jobs one at a
// time outside the lock; AddFirst puts a job that must not wait behind the others at the front, so
// only the running job (and later AddFirsts) come before it. Add, AddFirst, Remove and Shutdown may
// be called from any thread, also from a running job. A job that throws is logged and the worker
// goes on. BeginShutdown (a program's exit has begun) drops what is queued and aborts a running
// request through the worker's cancel flag, whose job then makes no further attempt; Shutdown does
// the same and joins the thread; it never kills it. AbortRunning cancels the running job's requests
// when that job agrees; the worker then carries a fresh cancel flag from its next job on.
// RunBeside runs a job that must not wait for the running one at once on a helper thread of the
// queue's own crew (helper_crew.h); Shutdown waits for such jobs (their waits are bounded) and
// joins their helpers. AddAside queues a job on the queue's side lane (job_lane.h), a thread of its
// own for the reads a view asks for, so that nothing queued here waits behind them; BeginShutdown
// stops the lane too (its running request cut off) and Shutdown joins it after the worker, for a
// job of the lane may wait for one it queued here. Construction throws
// core::invalid_operation_exception when the worker cannot start. Tests may build their own
// queues; the program uses instance().
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/singleton.h"
#include "logic/account/context/helper_crew.h"
#include "logic/account/jobs/io_req.h"
#include "logic/account/jobs/job_lane.h"

namespace Engine::Net {
class CancelFlag;
}

namespace Logic {

class IOReqManager : public core::singleton<IOReqManager> {
public:
    IOReqManager();
    ~IOReqManager() override;
    IOReqManager(const IOReqManager&) = delete;
    IOReqManager& operator=(const IOReqManager&) = delete;

    // Queues the job at the back; dropped silently after Shutdown.
    void Add(std::shared_ptr<IOReq> job);
    // Queues the job at the front, to run next after the running job; dropped silently after
    // Shutdown.
    void AddFirst(std::shared_ptr<IOReq> job);
    // Drops every queued job that answers IsSame(probe); the running one is not touched. False
    // after Shutdown.
    bool Remove(const std::shared_ptr<IOReq>& probe);
    // Takes every queued job that answers IsSame(probe) out of the queue, in queue order, and
    // hands them to the caller; the running one is not touched. Nothing after Shutdown.
    std::vector<std::shared_ptr<IOReq>> Extract(const std::shared_ptr<IOReq>& probe);
    // Aborts the running job when it answers IsSame(probe) and accepts (IOReq::AcceptAbort): its
    // requests are cancelled and it ends with its own failure. False when nothing was aborted.
    bool AbortRunning(const std::shared_ptr<IOReq>& probe);
    // Stops the queue without waiting: the queued jobs are released without running, later Adds
    // are dropped, the running job's requests are cancelled and the worker ends after that job.
    // Idempotent; never blocks on the running job.
    void BeginShutdown();
    // Runs the job now on a helper thread, beside the running job, with no cancel flag (the exit's
    // BeginShutdown does not cut it short; Shutdown waits for it). False, the job released unrun,
    // once shutting down or when no thread could be started. The job must not shut the queue down.
    bool RunBeside(std::shared_ptr<IOReq> job);
    // Queues the job on the side lane, behind the lane's jobs alone; false, the job released
    // unrun, when the same work waits or runs there, once shutting down, or without a thread.
    bool AddAside(std::shared_ptr<IOReq> job);
    // BeginShutdown, then joins the worker, then the side lane, then waits for the jobs run beside
    // it and joins their helpers; idempotent.
    void Shutdown();

private:
    void WorkerThreadFunc();
    void Put(std::shared_ptr<IOReq> job, bool front);
    // The next job, with the flag its requests carry; nothing once shutting down.
    std::shared_ptr<IOReq> Take(std::shared_ptr<Engine::Net::CancelFlag>& flag);

    std::recursive_mutex Mutex;
    std::condition_variable_any ExecuteEvent;
    std::deque<std::shared_ptr<IOReq>> Queue;
    bool IsShuttingDown = false;
    // The flag the worker's requests carry; replaced before the next job once a job was aborted.
    std::shared_ptr<Engine::Net::CancelFlag> Cancel;
    std::shared_ptr<IOReq> Running;
    std::mutex JoinMutex;
    std::thread WorkerThread;
    std::thread::id WorkerId;  // set once at construction
    // The helpers of RunBeside; started under Mutex until shutting down, ended by Shutdown.
    std::optional<HelperCrew> Helpers{std::in_place};
    // The side lane; stopped by BeginShutdown, joined by Shutdown.
    JobLane Aside;
};

}  // namespace Logic
