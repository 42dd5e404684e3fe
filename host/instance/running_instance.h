#pragma once
// What a start of the client does when it finds the client's lock taken: it asks the holder to
// show its window and waits for the answer; while none comes (a holder that is ending, or still
// starting, or stopped) it keeps trying for the lock for EndingInstanceWait, asking again as
// long as the lock stays taken. Plain POSIX calls, no event loop, so the start-up program uses it
// as well as the client program. Main thread of a start, before any other thread; nothing here
// throws beyond memory exhaustion.
#include <string>

#include "host/instance/instance_guard.h"

namespace Client {

enum class RunningInstance {
    Shown,          // the holder answered: its window is shown
    Ended,          // the holder gave the lock back: the guard holds it now
    NotResponding,  // the lock stayed taken and the holder never answered
    NoLock,         // the lock could be neither taken nor found busy (the guard says why)
};

// Asks the running instance of that name to show itself, or takes over its lock when it ends;
// `found` says which. The guard returned holds the lock only when `found` is Ended.
InstanceGuard ShowRunningInstance(const std::string& name, RunningInstance& found);

// What a start says, on standard error and in its window, when the running client does not
// answer.
inline constexpr char NotRespondingText[] =
    "Lumivale is already running, but it is not responding. Wait a moment and start Lumivale "
    "again, or end the running Lumivale first.";
// The client program's option that only shows that text in a window and ends with
// NotRespondingStatus, which a start beside a client that does not answer ends with too.
inline constexpr char NotRespondingOption[] = "notresponding";
inline constexpr int NotRespondingStatus = 3;

// Writes the text to standard error ("Lumivale: ...") and to the log.
void WriteNotResponding();

}  // namespace Client
