#pragma once
// A time by which every request sent on the calling thread ends, for a caller that bounds a whole
// piece of work (several requests, and their retries) rather than one call: while a
// DeadlineScope lives, a request sent on its thread ends by the scope's time as well as by its
// own deadline, and one sent once that time has passed fails at once, unsent. Either ends as a
// time-out (core::http_exception, status 0). Scopes nest: the earlier time holds. The time is
// the thread's own; nothing here is shared between threads and nothing throws.
#include <chrono>
#include <optional>

namespace Engine::Net {

class DeadlineScope {
public:
    using Clock = std::chrono::steady_clock;

    explicit DeadlineScope(Clock::time_point until);
    ~DeadlineScope();
    DeadlineScope(const DeadlineScope&) = delete;
    DeadlineScope& operator=(const DeadlineScope&) = delete;

    // The time the calling thread's requests end by; empty outside every scope.
    static std::optional<Clock::time_point> Current();

private:
    std::optional<Clock::time_point> previous_;
};

}  // namespace Engine::Net
