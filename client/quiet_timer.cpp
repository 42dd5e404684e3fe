/*
 * Changed only stores a clock time and leaves running ticks alone; OnTick compares that time with
 * the clock.
 */
#include "client/quiet_timer.h"

#include <chrono>
#include <utility>

namespace Client {
namespace {

std::int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

QuietTimer::QuietTimer(int intervalMs, std::function<void()> due)
    : intervalMs_(intervalMs), due_(std::move(due)), clock_(&SteadyMs) {
    ticks_.setInterval(intervalMs_);
    QObject::connect(&ticks_, &QTimer::timeout, &ticks_, [this] { OnTick(); });
}

void QuietTimer::SetClock(Clock clock) {
    clock_ = clock ? std::move(clock) : Clock(&SteadyMs);
}

void QuietTimer::Changed() {
    lastChangeAt_ = clock_();
    if (!ticks_.isActive()) {
        ticks_.start();
    }
}

void QuietTimer::OnTick() {
    // With an interval of 300 and changes at 1000 and 1200, the tick at 1300 finds 100 passed and
    // waits; one at 1600 finds 400 and goes on.
    if (clock_() - lastChangeAt_ < intervalMs_) {
        return;
    }
    // Stopped before the callback, so a Changed made inside due_ starts the ticks again and stays
    // pending.
    ticks_.stop();
    due_();
}

}  // namespace Client
