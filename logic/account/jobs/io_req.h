#pragma once
// The job family: IOReq is a piece of background work that carries everything it needs and is
// run through Execute on one thread (the job worker, a job that runs it inline, or a caller that
// runs it at once). Execute never throws: every failure inside a job, of any kind, is logged and
// becomes a false outcome. A job object is never run by two threads at once; it takes no lock.
// IOWorkReq adds the IsAutomatic flag of jobs that the user did not ask for.
#include <memory>
#include <string>

namespace Logic {

// A piece of background work run by Execute on one thread; never throws.
class IOReq {
public:
    IOReq() = default;
    IOReq(const IOReq&) = delete;
    IOReq& operator=(const IOReq&) = delete;
    virtual ~IOReq();

    // Runs the job on the calling thread: one attempt and any re-runs that its retry rule starts
    // inside it. Returns the outcome of the last attempt made. On a thread whose requests were
    // cancelled (the program's exit has begun, or the job running there was aborted) it makes
    // no attempt and returns false.
    bool Execute() noexcept;

    // Whether this (queued or scheduled) job stands for the same work as the other; never by
    // default.
    virtual bool IsSame(const IOReq& other) const;
    // The job's name for comparisons.
    virtual std::wstring GetName() const;
    // Asked (from any thread) while the job runs on the queue's worker: true when the job agrees
    // to be aborted now, after which the worker's requests are cancelled. A job that has passed
    // the point where its work can no longer be taken back answers false. Never by default.
    virtual bool AcceptAbort() { return false; }

protected:
    // Called once at the start of every Execute, before the first attempt (never for re-runs).
    virtual void OnRunStarting() {}
    virtual void OnBeforeExecute() {}
    // The job's work; true on success.
    virtual bool DoExecute() = 0;
    // Called after every attempt with its outcome; returns the outcome of the last attempt of
    // the chain (a retry rule re-runs the job through Attempt and returns the re-run's result).
    virtual bool OnCompleted(bool outcome) { return outcome; }
    virtual void LogExecuting() {}
    virtual void LogError(const std::wstring& /*text*/) {}
    // A failure that left DoExecute: logged through LogError; a job may turn it into its failure
    // event here. Must not throw.
    virtual void OnEscapedFailure(const std::wstring& text) noexcept;

    // One attempt: LogExecuting, OnBeforeExecute, DoExecute, OnCompleted; none (false at once)
    // on a thread whose requests were cancelled.
    bool Attempt() noexcept;
};

// A job that knows whether the user asked for it.
class IOWorkReq : public IOReq {
public:
    // Set by whoever builds a job that the user did not ask for (periodic and silent jobs).
    bool IsAutomatic = false;
};

// True when the calling thread carries a cancel flag that is set: requests sent now would be
// cut off, so no job starts an attempt and no retry rule re-runs one.
bool RequestsCancelled() noexcept;

// The failure text of the exception being handled (its UTF-8 message as wide text); for use
// inside a catch block only.
std::wstring CurrentFailureText() noexcept;

}  // namespace Logic
