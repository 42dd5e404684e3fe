/*
 * Runs the navigation commands against the record cache provider and reports the outcome as an
 * event. The constructor picks the settings row of the kind and keeps the provider weakly.
 * DoExecute locks the provider, looks up the operation and the two event raisers that belong to
 * the kind, calls the operation and lets its result choose the event. An exception is logged and
 * reported like a false result.
 */
#include "logic/jobs/navigate_jobs.h"

#include "core/format.h"
#include "core/log/logger.h"
#include "logic/context/record_cache_provider.h"
#include "logic/events/events.h"

namespace Logic {

namespace {

// The provider operation and the two events of each command.
struct Command {
    bool (IRecordCacheProvider::*Operation)();
    void (*RaiseSucceeded)(IRecordCacheProvider&);
    void (*RaiseFailed)(IRecordCacheProvider&);
};

// Gives the different event types plain functions of one signature, so that a Command can point at
// them; the event is default-constructed on each call.
template <class E>
void Raise(IRecordCacheProvider& provider) {
    provider.Fire(E());
}

const Command& CommandOf(JobKind kind) {
    static const Command start{&IRecordCacheProvider::NavigateStart,
                               &Raise<Event::NavigateStartSucceeded>,
                               &Raise<Event::NavigateStartFailed>};
    static const Command stop{&IRecordCacheProvider::NavigateStop,
                              &Raise<Event::NavigateStopSucceeded>,
                              &Raise<Event::NavigateStopFailed>};
    static const Command pause{&IRecordCacheProvider::NavigatePause,
                               &Raise<Event::NavigatePauseSucceeded>,
                               &Raise<Event::NavigatePauseFailed>};
    // For the previous and next commands a true result raises a Pending event, not a Succeeded one
    // as for start, stop and pause.
    static const Command prev{&IRecordCacheProvider::NavigatePrev,
                              &Raise<Event::NavigatePrevPending>,
                              &Raise<Event::NavigatePrevFailed>};
    static const Command next{&IRecordCacheProvider::NavigateNext,
                              &Raise<Event::NavigateNextPending>,
                              &Raise<Event::NavigateNextFailed>};
    switch (kind) {
        case JobKind::NavigateStart:
            return start;
        case JobKind::NavigateStop:
            return stop;
        case JobKind::NavigatePause:
            return pause;
        case JobKind::NavigatePrev:
            return prev;
        // NavigateNext arrives here, and so does a kind without a case of its own, so a new
        // command needs both a Command and a case.
        default:
            return next;
    }
}

}  // namespace

NavigateIOReq::NavigateIOReq(const std::shared_ptr<IRecordCacheProvider>& provider, JobKind kind)
    : Provider(provider), Settings(GetJobSettings(kind)) {}

void NavigateIOReq::LogExecuting() {
    core::log::write(4, core::format(L"Executing %s...", Settings.Name));
}

void NavigateIOReq::LogError(const std::wstring& text) {
    core::log::write(Settings.ErrorSeverity,
                     core::format(L"%s, Execute: '%s'", Settings.Name, text));
}

bool NavigateIOReq::DoExecute() {
    const std::shared_ptr<IRecordCacheProvider> provider = Provider.lock();
    // A provider that is gone or closed ends the job with false, without an event or a log line.
    if (!provider || provider->IsClosed()) {
        return false;
    }
    const Command& command = CommandOf(Settings.Kind);
    try {
        const bool ok = ((*provider).*command.Operation)();
        (ok ? command.RaiseSucceeded : command.RaiseFailed)(*provider);
        return ok;
    } catch (...) {
        // The caught exception is not rethrown; the caller sees only false.
        LogError(CurrentFailureText());
        command.RaiseFailed(*provider);
        return false;
    }
}

}  // namespace Logic
