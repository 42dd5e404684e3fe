#pragma once
// What the sign-in benchmarks share: one sign-in through the job queue until its outcome (a
// recording provider and a queue for every run, as the client keeps one), timed from queueing the
// job to AccountLogInSucceeded, and the figures of a set of runs (median and spread, process CPU).
// Failures throw std::runtime_error; one sign-in at a time.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/text.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/account_login.h"
#include "logic/account/jobs/io_req_manager.h"
#include "logic/account/jobs/io_req_scheduler.h"
#include "tests/support/recording_provider.h"

namespace bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Notes when one sign-in ended, on the raising thread.
class Outcome : public Logic::IEventObserver {
public:
    using IEventObserver::OnEvent;
    void OnEvent(const Logic::Event::AccountLogInSucceeded&) override { Finish(true); }
    void OnEvent(const Logic::Event::AccountLogInFailed&) override { Finish(false); }

    // When the sign-in ended, or nothing when it failed.
    std::optional<Clock::time_point> Wait() {
        std::unique_lock<std::mutex> lock(Lock);
        Done.wait(lock, [&] { return Ended; });
        Ended = false;
        return Succeeded ? std::optional(At) : std::nullopt;
    }

private:
    void Finish(bool succeeded) {
        const auto now = Clock::now();
        std::lock_guard<std::mutex> guard(Lock);
        Ended = true;
        Succeeded = succeeded;
        At = now;
        Done.notify_all();
    }

    std::mutex Lock;
    std::condition_variable Done;
    bool Ended = false;
    bool Succeeded = false;
    Clock::time_point At;
};

// The sign-in job's side: one provider and queue for every run.
struct Project {
    Project() : provider(lumivale::test::RecordingProvider::Create()) {
        provider->Subscribe(&outcome);
    }
    ~Project() {
        queue.Shutdown();
        provider->Unsubscribe(&outcome);
    }

    // The time from queueing the job to AccountLogInSucceeded, with the account's store in the
    // media folder, which is removed afterwards unless kept (for a sign-in again over it).
    double SignIn(const std::string& uid, const std::string& password, std::size_t readAhead,
                  const fs::path& media, bool keep = false) {
        auto settings = std::make_shared<Logic::ConfigSection>(
            std::make_shared<Logic::User>(core::utf8_to_wide(uid), core::utf8_to_wide(password)));
        settings->MediaFolder = core::from_path(media);
        auto context = std::make_shared<Logic::UserContext>(provider, settings);
        auto job = std::make_shared<Logic::AccountLoginIOReq>(context, provider);
        job->ReadAhead = readAhead;
        const auto start = Clock::now();
        queue.Add(job);
        const auto end = outcome.Wait();
        provider->ResetUserContext();
        provider->ClearRecords();
        job.reset();
        context.reset();
        if (!keep) {
            std::error_code ignored;
            fs::remove_all(media, ignored);
        }
        if (!end) {
            throw std::runtime_error("the sign-in failed");
        }
        return std::chrono::duration<double, std::milli>(*end - start).count();
    }

    std::shared_ptr<lumivale::test::RecordingProvider> provider;
    Outcome outcome;
    Logic::IOReqManager queue;
};

inline double ProcessCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Spread {
    double median, low, high;
};

inline Spread SpreadOf(const std::vector<double>& values) {
    return {Median(values), *std::min_element(values.begin(), values.end()),
            *std::max_element(values.begin(), values.end())};
}

// Reads the options the sign-in benches share: "--rounds=N" (at least 1) and "--filter=TEXT";
// false for any other argument.
inline bool ReadSharedOption(const std::string& arg, int& rounds, std::string& filter) {
    if (arg.rfind("--rounds=", 0) == 0) {
        rounds = std::max(1, std::atoi(arg.c_str() + 9));
        return true;
    }
    if (arg.rfind("--filter=", 0) == 0) {
        filter = arg.substr(9);
        return true;
    }
    return false;
}

}  // namespace bench
