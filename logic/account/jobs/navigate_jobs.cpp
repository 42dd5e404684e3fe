/*
 * Carries out a slideshow command by looking its kind up in a constant table that pairs a provider
 * operation with the events for its two outcomes. The job's settings supply the kind, DoExecute
 * calls the operation through a member pointer, and the answer picks which event is fired on that
 * same provider. For the previous and next commands the event for a true answer is a pending one.
 */
#include "logic/account/jobs/navigate_jobs.h"

#include <array>
#include <cstddef>

#include "logic/account/context/record_cache_provider.h"
#include "logic/events/events.h"

namespace Logic {

namespace {

// The provider operation and the two events of each command.
struct Command {
    bool (IRecordCacheProvider::*Operation)();
    void (*RaiseSucceeded)(IRecordCacheProvider&);
    void (*RaiseFailed)(IRecordCacheProvider&);
};

// Gives each event type a plain function of one signature, so that the table can hold it as a
// pointer; the event is default-constructed and carries no data.
template <class E>
void Raise(IRecordCacheProvider& provider) {
    provider.Fire(E());
}

template <class Succeeded, class Failed>
constexpr Command Make(bool (IRecordCacheProvider::*operation)()) {
    return Command{operation, &Raise<Succeeded>, &Raise<Failed>};
}

// In the order of the navigation kinds, NavigateStart first.
constexpr std::array kCommands = {
    Make<Event::NavigateStartSucceeded, Event::NavigateStartFailed>(
        &IRecordCacheProvider::NavigateStart),
    Make<Event::NavigateStopSucceeded, Event::NavigateStopFailed>(
        &IRecordCacheProvider::NavigateStop),
    Make<Event::NavigatePauseSucceeded, Event::NavigatePauseFailed>(
        &IRecordCacheProvider::NavigatePause),
    Make<Event::NavigatePrevPending, Event::NavigatePrevFailed>(
        &IRecordCacheProvider::NavigatePrev),
    Make<Event::NavigateNextPending, Event::NavigateNextFailed>(
        &IRecordCacheProvider::NavigateNext),
};

// Kinds are numbered across all jobs, so the table index is the distance from NavigateStart. The
// assertion below breaks the build when job_table.inc reorders these rows.
constexpr std::size_t Offset(JobKind kind) {
    return static_cast<std::size_t>(kind) - static_cast<std::size_t>(JobKind::NavigateStart);
}
static_assert(Offset(JobKind::NavigateStop) == 1 && Offset(JobKind::NavigatePause) == 2 &&
                  Offset(JobKind::NavigatePrev) == 3 && Offset(JobKind::NavigateNext) == 4,
              "the navigation kinds follow the order of kCommands");

// A kind outside the five gives an offset past the table, also when the unsigned subtraction
// wraps, and at() then throws.
const Command& CommandOf(JobKind kind) {
    return kCommands.at(Offset(kind));
}

}  // namespace

NavigateIOReq::NavigateIOReq(const std::shared_ptr<IRecordCacheProvider>& provider, JobKind kind)
    : Provider(provider), Settings(GetJobSettings(kind)) {}

void NavigateIOReq::LogExecuting() {
    LogJobExecuting(Settings);
}

void NavigateIOReq::LogError(const std::wstring& text) {
    LogJobError(Settings, text);
}

bool NavigateIOReq::DoExecute() {
    // The strong reference keeps the provider alive through both the operation and the event.
    const std::shared_ptr<IRecordCacheProvider> provider = Provider.lock();
    if (!provider || provider->IsClosed()) {
        return false;
    }
    const Command& command = CommandOf(Settings.Kind);
    try {
        const bool ok = ((*provider).*command.Operation)();
        (ok ? command.RaiseSucceeded : command.RaiseFailed)(*provider);
        return ok;
    } catch (...) {
        LogError(CurrentFailureText());
        command.RaiseFailed(*provider);
        return false;
    }
}

}  // namespace Logic
