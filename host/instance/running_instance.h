#pragma once
// What a start of the client does when it finds the client's lock taken: it asks the holder to
// show its window and waits for the answer, keeping the one connection open. A holder whose
// process runs but does not answer yet (still starting on a busy machine, or ending) is waited
// for: for the bound since it last used processor time (a start at work uses it all along),
// and never past StartingInstanceCap bounds, trying for the lock all the while and connecting
// again when the socket was not there yet or closed. A holder that is stopped (a stop signal, a
// debugger) cannot answer and is said to be not responding at once, as is one idle past the
// bound or at work past the cap. Plain POSIX calls, no event loop, so the start-up program uses
// it as well as the client program. Main thread of a start, before any other thread; nothing
// here throws beyond memory exhaustion.
#include <chrono>
#include <string>

#include "host/instance/instance_guard.h"

namespace Client {

enum class RunningInstance {
    Shown,          // the holder answered: its window is shown
    Ended,          // the holder gave the lock back: the guard holds it now
    NotResponding,  // the holder is stopped, or kept the lock past the wait without answering
    NoLock,         // the lock could be neither taken nor found busy (the guard says why)
};

// How long a start waits for a running holder of the lock that uses no processor time to answer,
// and how many such times it waits at most for one at work: a client starting beside many busy
// processes has taken up to 16 s to serve its socket.
inline constexpr std::chrono::milliseconds StartingInstanceWait(15000);
inline constexpr int StartingInstanceCap = 4;

// Asks the running instance of that name to show itself, or takes over its lock when it ends;
// `found` says which. The guard returned holds the lock only when `found` is Ended. `bound`:
// how long a running holder that does not answer is waited for since it last worked.
InstanceGuard ShowRunningInstance(const std::string& name, RunningInstance& found,
                                  std::chrono::milliseconds bound = StartingInstanceWait);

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
