/*
 * Runs a service job's attempts and turns each outcome into a retry, a connection report or a
 * failure event. An attempt locks the provider, passes admission and does the work; whatever the
 * work throws goes to a failure handler. The completion step then either starts the next attempt
 * or ends the chain. The handlers steer that step through GiveUp and the per-attempt flags, so
 * these must be set before the attempt returns. Account jobs also hold their context for the
 * length of an attempt.
 */
#include "logic/account/jobs/io_net_req.h"

#include <utility>

#include "core/text.h"

#include "logic/account/context/record_cache_provider.h"
#include "logic/account/context/user_context.h"

namespace Logic {

// MaxRetries and ReportsConnectivity are copies that can be changed per job; Settings stays a
// reference, so the settings row must outlive the job.
IONetReq::IONetReq(const std::shared_ptr<IRecordCacheProvider>& provider, JobKind kind)
    : Provider(provider),
      MaxRetries(GetJobSettings(kind).MaxRetries),
      ReportsConnectivity(GetJobSettings(kind).ReportsConnectivity ? 1U : 0U),
      Settings(GetJobSettings(kind)) {}

void IONetReq::OnRunStarting() {
    RetryCount = 0;
    GiveUp = false;
}

bool IONetReq::OnCompleted(bool outcome) {
    // Set by a refused admission or by GiveUpWith: neither tells anything about the connection, so
    // there is no re-run and no report.
    if (GiveUp) {
        return outcome;
    }
    const std::shared_ptr<IRecordCacheProvider> provider = Provider.lock();
    if (!provider || provider->IsClosed()) {
        return outcome;
    }
    if (outcome) {
        RetryCount = 0;
        if (ReportsConnectivity != 0) {
            provider->SetOnline();
        }
        return true;
    }
    if (!IsLastAttempt()) {
        ++RetryCount;
        // Re-runs nest inside this call. With MaxRetries 2, RetryCount 0 and 1 lead here and 2
        // ends the chain: three attempts at most.
        return Attempt();
    }
    // ReportReasonFirst may already have told the provider during this attempt; the flag prevents
    // a second report.
    if (ReportsConnectivity != 0 && !ReasonReported) {
        if (Unverified) {
            provider->SetUnverified();
        } else {
            provider->SetOffline();
        }
    }
    return false;
}

void IONetReq::ReportReasonFirst(IRecordCacheProvider& provider) {
    if (ReportsConnectivity == 0 || ReasonReported) {
        return;
    }
    if (Unverified) {
        ReasonReported = true;
        provider.SetUnverified();
    } else if (provider.IsUnverified()) {
        // The certificate said before is not why this attempt failed.
        ReasonReported = true;
        provider.SetOffline();
    }
}

void IONetReq::LogExecuting() {
    LogJobExecuting(Settings);
}

void IONetReq::LogError(const std::wstring& text) {
    LogJobError(Settings, text);
}

bool IONetReq::DoExecute() {
    const std::shared_ptr<IRecordCacheProvider> provider = Provider.lock();
    if (!provider || provider->IsClosed() || !Admit(*provider)) {
        return false;
    }
    // Built only after admission, so Release never runs for a refused attempt. It runs after the
    // failure handlers, even when one throws, and before OnCompleted, so a re-run is admitted
    // anew.
    struct Releaser {
        IONetReq& job;
        ~Releaser() { job.Release(); }
    } releaser{*this};
    Unreachable = false;
    Unverified = false;
    ReasonReported = false;
    Forbidden = false;
    try {
        return DoWork(*provider);
    } catch (const core::reply_too_long_exception&) {
        // The service answered, past what a reply may hold: that reply is at fault, as one that
        // cannot be read would be, not the connection.
        return OnOtherFailure(*provider, CurrentFailureText());
    } catch (const core::identity_exception& error) {
        // Must be set before the handler runs: it makes IsLastAttempt true, so the failure event
        // is raised at once, whatever retries remain.
        Unverified = true;
        return OnHttpFailure(*provider, error);
    } catch (const core::http_exception& error) {
        Unreachable = error.status() == 0;
        Forbidden = error.status() == 403;
        return OnHttpFailure(*provider, error);
    } catch (const core::network_exception&) {
        Unreachable = true;
        return OnNetworkFailure(*provider, CurrentFailureText());
    } catch (...) {
        return OnOtherFailure(*provider, CurrentFailureText());
    }
}

bool IONetReq::OnNetworkFailure(IRecordCacheProvider& provider, const std::wstring& text) {
    LogError(text);
    // With MaxRetries 2, three failed attempts log three lines but raise one event.
    if (IsLastAttempt()) {
        // What answers the failure (the message pop-up) reads the reason this failure leaves.
        ReportReasonFirst(provider);
        RaiseFailed(provider, text);
    }
    return false;
}

bool IONetReq::OnHttpFailure(IRecordCacheProvider& provider, const core::http_exception& error) {
    return OnNetworkFailure(provider, core::utf8_to_wide(error.what()));
}

bool IONetReq::OnOtherFailure(IRecordCacheProvider& provider, const std::wstring& text) {
    return GiveUpWith(provider, text);
}

bool IONetReq::GiveUpWith(IRecordCacheProvider& provider, const std::wstring& text) {
    LogError(text);
    // Set before the event, so that a throw from RaiseFailed still ends the chain without a
    // re-run.
    GiveUp = true;
    RaiseFailed(provider, text);
    return false;
}

IONetCmdReq::IONetCmdReq(const std::shared_ptr<IRecordCacheProvider>& provider, JobKind kind)
    : IONetReq(provider, kind) {
    if (provider && !provider->IsContextEmpty()) {
        if (std::shared_ptr<UserContext> context = provider->GetUserContext()) {
            Token = context->GetAuthorizationToken();
            Bound = context;
        }
    }
}

void IONetCmdReq::BindAsStepOf(const std::shared_ptr<UserContext>& context) {
    Bound = context;
    Token = context ? context->GetAuthorizationToken() : std::wstring();
    AsStep = true;
}

bool IONetCmdReq::Admit(IRecordCacheProvider& provider) {
    std::shared_ptr<UserContext> bound = Bound.lock();
    const bool admitted = bound && (AsStep || provider.GetUserContext() == bound);
    // A token that was empty from the start is not filled in here; such a job is refused even if
    // its account has one by now.
    if (!Token.empty() && admitted) {
        // The account's token as it is now: a password changed since the job was built counts.
        Token = bound->GetAuthorizationToken();
    }
    if (Token.empty() || !admitted) {
        GiveUp = true;
        return false;
    }
    Held = std::move(bound);
    return true;
}

void IONetCmdReq::Release() {
    Held.reset();
}

}  // namespace Logic
