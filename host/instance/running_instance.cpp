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
    const auto deadline = Clock::now() + bound;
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
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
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
        pid_t pid = 0;
        const LockHolder holder = guard.Holder(&pid);
        if (holder == LockHolder::Stopped || Clock::now() >= deadline) {
            core::log::write(2, holder == LockHolder::Stopped
                                    ? L"RunningInstance: The running client (process " +
                                          std::to_wstring(pid) + L") is stopped."
                                    : L"RunningInstance: The running client did not answer in " +
                                          std::to_wstring(bound.count()) + L" ms.");
            found = RunningInstance::NotResponding;
            return guard;
        }
        if (!waiting) {
            waiting = true;
            core::log::write(4, L"RunningInstance: The running client (process " +
                                    std::to_wstring(pid) +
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
