#pragma once
// A pause in typing on a clock: Changed notes a change and starts the ticks (one an interval); the
// first tick that finds a whole interval of the clock passed since the last change stops them and
// calls Due. Only the clock decides: a tick that comes late, or close behind a late one, proves
// nothing. Owned by the view it serves (by value), used on the interface thread only; it reports
// no errors.
#include <QTimer>
#include <cstdint>
#include <functional>

namespace Client {

class QuietTimer {
public:
    // The monotonic clock, in milliseconds; the steady clock unless a test sets its own.
    using Clock = std::function<std::int64_t()>;

    QuietTimer(int intervalMs, std::function<void()> due);
    QuietTimer(const QuietTimer&) = delete;
    QuietTimer& operator=(const QuietTimer&) = delete;

    // A change now: the quiet interval starts again.
    void Changed();
    // Drops a pending change.
    void Stop() { ticks_.stop(); }
    bool IsPending() const { return ticks_.isActive(); }
    // An empty clock sets the steady clock back.
    void SetClock(Clock clock);
    // The ticks (tests deliver ticks of their own).
    QTimer* Ticks() { return &ticks_; }

private:
    void OnTick();

    const int intervalMs_;
    std::function<void()> due_;
    Clock clock_;
    std::int64_t lastChangeAt_ = 0;
    QTimer ticks_;
};

}  // namespace Client
