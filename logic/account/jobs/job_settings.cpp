/*
 * Builds the constant table of job settings from job_table.inc and writes the log lines that take
 * their name and severity from it.
 */
#include "logic/account/jobs/job_settings.h"

#include <array>
#include <cstddef>

#include "core/format.h"
#include "core/log/logger.h"

namespace Logic {

namespace {

// The rows come from the same list as the JobKind enumerators, so a kind's value is its row's
// index; GetJobSettings relies on that.
constexpr std::array kJobSettings = {
#define LUMIVALE_JOB(kind, name, base, retries, connectivity, severity) \
    JobSettings{JobKind::kind, L## #name, JobBase::base, retries, connectivity, severity},
#include "logic/account/jobs/job_table.inc"
#undef LUMIVALE_JOB
};

}  // namespace

const JobSettings& GetJobSettings(JobKind kind) {
    return kJobSettings.at(static_cast<std::size_t>(kind));
}

void LogJobExecuting(const JobSettings& settings) {
    core::log::write(4, core::format(L"Executing %s...", settings.Name));
}

void LogJobError(const JobSettings& settings, const std::wstring& text) {
    core::log::write(settings.ErrorSeverity,
                     core::format(L"%s, Execute: '%s'", settings.Name, text));
}

}  // namespace Logic
