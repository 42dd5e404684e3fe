/*
 * Expands the job list into a constant table and hands out its rows by job kind.
 */
#include "logic/jobs/job_settings.h"

#include <array>
#include <cstddef>

namespace Logic {

namespace {

constexpr std::array kJobSettings = {
#define LUMIVALE_JOB(kind, name, base, retries, connectivity, severity) \
    JobSettings{JobKind::kind, L## #name, JobBase::base, retries, connectivity, severity},
#include "logic/jobs/job_table.inc"
#undef LUMIVALE_JOB
};

}  // namespace

const JobSettings& GetJobSettings(JobKind kind) {
    // The kind is used as a position, so the rows must follow the order of the enumerators; a kind
    // past the end throws std::out_of_range.
    return kJobSettings.at(static_cast<std::size_t>(kind));
}

}  // namespace Logic
