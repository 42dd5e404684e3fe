#include "host/instance/running_instance.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>

#include "core/log/logger.h"
#include "core/text.h"
#include "host/instance/instance_message.h"

namespace Client {

namespace {

// How long one wait for the answer lasts before the lock and the holder are looked at again.
constexpr int LookAgainMs = 100;

}  // namespace

InstanceGuard ShowRunningInstance(const std::string& name, RunningInstance& found,
                                  std::chrono::milliseconds bound) {
    using Clock = std::chrono::steady_clock;
    const std::string socket = InstanceGuard::SocketPath(name);
    const auto cap = Clock::now() + bound * StartingInstanceCap;
    auto quietUntil = Clock::now() + bound;
    LockHolderInfo working;
    InstanceGuard guard = InstanceGuard::Acquire(name);
    std::unique_ptr<InstanceAsk> ask;
    bool waiting = false;
    for (;;) {
        if (guard.IsHeld()) {
            found = RunningInstance::Ended;
            return guard;
        }
        if (!guard.IsBusy()) {
            found = RunningInstance::NoLock;
            return guard;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(quietUntil - Clock::now());
        const int slice = static_cast<int>(std::clamp<long long>(left.count(), 1, LookAgainMs));
        if (!ask) {
            ask = std::make_unique<InstanceAsk>(socket, ShowMessage, ShownAnswer, slice);
        }
        // Nobody listens yet (or the holder closed the connection): looked at again shortly.
        const InstanceAsk::Outcome outcome =
            ask->Sent() ? ask->Wait(slice) : InstanceAsk::Outcome::Failed;
        if (outcome == InstanceAsk::Outcome::Answered) {
            found = RunningInstance::Shown;
            return guard;
        }
        if (outcome == InstanceAsk::Outcome::Failed) {
            ask.reset();
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(slice, 50)));
        }
        if (guard.TryAgain()) {
            continue;
        }
        // A holder at work (its processor time grows, as a start's does) is given the bound
        // again from then on, up to the cap; a new holder is a start of its own.
        const LockHolderInfo holder = guard.Holder();
        const auto now = Clock::now();
        if (holder.Pid != working.Pid || holder.ProcessorTicks != working.ProcessorTicks) {
            quietUntil = std::min(now + bound, cap);
        }
        working = holder;
        if (holder.State == LockHolder::Stopped || now >= quietUntil) {
            core::log::write(2, holder.State == LockHolder::Stopped
                                    ? L"RunningInstance: The running client (process " +
                                          std::to_wstring(holder.Pid) + L") is stopped."
                                    : L"RunningInstance: The running client (process " +
                                          std::to_wstring(holder.Pid) + L") did not answer.");
            found = RunningInstance::NotResponding;
            return guard;
        }
        if (!waiting) {
            waiting = true;
            core::log::write(4, L"RunningInstance: The running client (process " +
                                    std::to_wstring(holder.Pid) +
                                    L") does not answer yet; waiting for it.");
        }
    }
}

void WriteNotResponding() {
    core::log::write(1, L"RunningInstance: " + core::utf8_to_wide(NotRespondingText));
    std::fprintf(stderr, "Lumivale: %s\n", NotRespondingText);
    std::fflush(stderr);
}

}  // namespace Client
