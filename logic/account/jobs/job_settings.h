#pragma once
// The retry settings of every job class as one table (job_table.inc): the class name used in
// the log lines, the base class, how many immediate re-runs the retry rule allows, whether the
// job reports the connection state, and the severity of its error line. Constant data, readable
// from any thread.
#include <cstdint>
#include <string>

namespace Logic {

enum class JobBase { IOReq, IONetReq, IONetCmdReq };

enum class JobKind {
#define LUMIVALE_JOB(kind, name, base, retries, connectivity, severity) kind,
#include "logic/account/jobs/job_table.inc"
#undef LUMIVALE_JOB
};

struct JobSettings {
    JobKind Kind;
    const wchar_t* Name;
    JobBase Base;
    std::uint32_t MaxRetries;
    bool ReportsConnectivity;
    int ErrorSeverity;
};

// The row of a job class; every kind has one.
const JobSettings& GetJobSettings(JobKind kind);

// "Executing <class>..." at severity 4.
void LogJobExecuting(const JobSettings& settings);
// "<class>, Execute: '<text>'" at the row's severity.
void LogJobError(const JobSettings& settings, const std::wstring& text);

}  // namespace Logic
