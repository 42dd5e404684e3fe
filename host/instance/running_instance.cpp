#include "host/instance/running_instance.h"

#include <cstdio>

#include "core/log/logger.h"
#include "core/text.h"
#include "host/instance/instance_message.h"

namespace Client {

InstanceGuard ShowRunningInstance(const std::string& name, RunningInstance& found) {
    const std::string socket = InstanceGuard::SocketPath(name);
    bool shown = false;
    bool waiting = false;
    InstanceGuard guard =
        InstanceGuard::Acquire(name, EndingInstanceWait, [&](std::chrono::milliseconds left) {
            shown = AskInstance(socket, ShowMessage, ShownAnswer, static_cast<int>(left.count())) ==
                    InstanceReply::Answered;
            if (!shown && !waiting) {
                waiting = true;
                core::log::write(4,
                                 L"RunningInstance: The running client does not answer; "
                                 L"waiting for it to end.");
            }
            return shown;
        });
    if (shown) {
        found = RunningInstance::Shown;
    } else if (guard.IsHeld()) {
        found = RunningInstance::Ended;
    } else if (guard.IsBusy()) {
        found = RunningInstance::NotResponding;
    } else {
        found = RunningInstance::NoLock;
    }
    return guard;
}

void WriteNotResponding() {
    core::log::write(1, L"RunningInstance: " + core::utf8_to_wide(NotRespondingText));
    std::fprintf(stderr, "Lumivale: %s\n", NotRespondingText);
    std::fflush(stderr);
}

}  // namespace Client
