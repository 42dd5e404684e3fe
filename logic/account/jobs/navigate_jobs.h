#pragma once
// The five slideshow commands as jobs: each asks the provider to carry its command out on the
// current account's slideshow and raises its success (or pending) event when the provider
// answers true, its failure event otherwise or on any failure. They run once: no re-run, no
// connection report. A gone or closed provider makes them return false without an event.
#include <memory>

#include "logic/account/jobs/io_req.h"
#include "logic/account/jobs/job_settings.h"

namespace Logic {

class IRecordCacheProvider;

class NavigateIOReq : public IOReq {
public:
    NavigateIOReq(const std::shared_ptr<IRecordCacheProvider>& provider, JobKind kind);

    std::weak_ptr<IRecordCacheProvider> Provider;

protected:
    bool DoExecute() override;
    void LogExecuting() override;
    void LogError(const std::wstring& text) override;

private:
    const JobSettings& Settings;
};

#define LUMIVALE_NAVIGATE_JOB(kind)                                                 \
    class kind##IOReq final : public NavigateIOReq {                                \
    public:                                                                         \
        explicit kind##IOReq(const std::shared_ptr<IRecordCacheProvider>& provider) \
            : NavigateIOReq(provider, JobKind::kind) {}                             \
    };
LUMIVALE_NAVIGATE_JOB(NavigateStart)
LUMIVALE_NAVIGATE_JOB(NavigateStop)
LUMIVALE_NAVIGATE_JOB(NavigatePause)
LUMIVALE_NAVIGATE_JOB(NavigatePrev)
LUMIVALE_NAVIGATE_JOB(NavigateNext)
#undef LUMIVALE_NAVIGATE_JOB

}  // namespace Logic
