#pragma once
// Jobs that talk to the service. IONetReq holds the provider weakly and its retry settings (the
// row of its class in job_table.inc); its retry rule re-runs a failed attempt at once on the same
// thread up to MaxRetries times and reports the connection state; an attempt whose requests were
// cancelled (the program is exiting, or the job was aborted) is the last one, and so is one that
// met a service certificate that does not verify, reported as such rather than as offline.
// DoExecute is the common frame: provider present and open, the job's own admission check, then
// DoWork, with every failure turned into the job's failure by the On*Failure handlers. IONetCmdReq
// acts for the signed-in account: it copies the account's token and binds the account context
// current when it is built, and does nothing (silently, no connection report) once that context is
// not current. A job runs on one thread at a time and takes no lock.
#include <cstdint>
#include <memory>
#include <string>

#include "core/exceptions.h"
#include "logic/account/jobs/io_req.h"
#include "logic/account/jobs/job_settings.h"

namespace Logic {

class IRecordCacheProvider;
class UserContext;

// A job that talks to the service, with its retry rule; one thread at a time.
class IONetReq : public IOWorkReq {
public:
    IONetReq(const std::shared_ptr<IRecordCacheProvider>& provider, JobKind kind);

    std::weak_ptr<IRecordCacheProvider> Provider;
    std::uint32_t MaxRetries;
    std::uint32_t RetryCount = 0;
    bool GiveUp = false;
    std::uint32_t ReportsConnectivity;

    const JobSettings& GetSettings() const { return Settings; }
    // True when the last attempt failed because the service could not be reached (a transport
    // failure: refused, unreachable, timed out), as opposed to an answer the service gave.
    bool FailedUnreachable() const { return Unreachable; }
    // True when the last attempt failed because the service's identity could not be verified
    // (its certificate): a service that must not be taken for one that merely cannot be reached.
    bool FailedUnverified() const { return Unverified; }
    // True when the last attempt failed because the service answered HTTP status 403.
    bool FailedForbidden() const { return Forbidden; }

protected:
    // A new run starts with a fresh retry count and GiveUp clear (periodic jobs reuse the object).
    void OnRunStarting() override;
    // The retry rule.
    bool OnCompleted(bool outcome) override;
    // "Executing <class>..." at severity 4, and "<class>, Execute: '<text>'" at the row's
    // severity.
    void LogExecuting() override;
    void LogError(const std::wstring& text) override;

    // The common frame, with the provider locked for the whole attempt.
    bool DoExecute() override;
    // Checks made before the work; false ends the attempt silently (no log line, no event).
    virtual bool Admit(IRecordCacheProvider& /*provider*/) { return true; }
    // Called after the work or its failure handling; releases what Admit took.
    virtual void Release() {}
    // The job's work: send its requests, store the results, raise its success event, true.
    // Failures are thrown.
    virtual bool DoWork(IRecordCacheProvider& provider) = 0;
    // Raises the job's failure event with the failure text.
    virtual void RaiseFailed(IRecordCacheProvider& provider, const std::wstring& text) = 0;

    // A network failure (transport or HTTP status): logged, failure event on the last attempt
    // only, false; the retry rule re-runs the job or reports the connection down (before the
    // failure event when the reason changes, through ReportReasonFirst).
    virtual bool OnNetworkFailure(IRecordCacheProvider& provider, const std::wstring& text);
    // On the last attempt of a job that reports the connection, before its failure event: tells
    // the provider now, instead of after the attempt, when the reason not to use the service
    // changes (a certificate that did not verify, or one said before that is not why this attempt
    // failed), so that what answers the failure reads the state the failure leaves.
    void ReportReasonFirst(IRecordCacheProvider& provider);
    // An HTTP failure; by default a network failure. Jobs that give up on 403 override it and
    // call GiveUpWith.
    virtual bool OnHttpFailure(IRecordCacheProvider& provider, const core::http_exception& error);
    // Any other failure (core family, a reply past its length or not readable, database,
    // argument, file system, memory, foreign): GiveUpWith the text.
    virtual bool OnOtherFailure(IRecordCacheProvider& provider, const std::wstring& text);
    // Logs the text, sets GiveUp, raises the failure event with the text, false.
    bool GiveUpWith(IRecordCacheProvider& provider, const std::wstring& text);

    // True on the attempt that the retry rule will not repeat: the retries are used up, the
    // thread's requests were cancelled, or the service's certificate did not verify (an attempt at
    // once meets the same certificate; the liveness poll asks again at its own pace).
    bool IsLastAttempt() const {
        return RetryCount >= MaxRetries || RequestsCancelled() || Unverified;
    }

private:
    const JobSettings& Settings;
    bool Unreachable = false;
    bool Unverified = false;
    bool ReasonReported = false;
    bool Forbidden = false;
};

// A service job for the signed-in account; does nothing once that context goes.
class IONetCmdReq : public IONetReq {
public:
    // Copies the current context's token and binds that context; both stay empty without one.
    IONetCmdReq(const std::shared_ptr<IRecordCacheProvider>& provider, JobKind kind);

    // Makes the job one step of a running job of the given account: it is bound to that account
    // and runs with its token even when another account has become current since, as the
    // running job itself does. Call before the job runs.
    void BindAsStepOf(const std::shared_ptr<UserContext>& context);

    std::wstring Token;

protected:
    // Empty token, or the bound context no longer current (for a step: gone): GiveUp, false,
    // nothing raised.
    bool Admit(IRecordCacheProvider& provider) override;
    void Release() override;
    // The bound context, held for the length of the attempt (empty outside DoWork).
    const std::shared_ptr<UserContext>& Context() const { return Held; }

private:
    std::weak_ptr<UserContext> Bound;
    std::shared_ptr<UserContext> Held;
    bool AsStep = false;
};

}  // namespace Logic
