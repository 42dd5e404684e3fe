#pragma once
// The screensaver's signals to a running client over the client's per-user local socket. The
// start-up signal opens one connection and keeps it for the process's life, so when the process
// ends in any way (even killed) the client sees the connection close and resumes; the shutdown
// signal sends the stop message on it (or on a new connection) and closes it. No client: nothing
// is sent and both answer true; a socket path that cannot be made: a warning and false. Main
// thread only (the terminate handler runs on the thread that failed); nothing throws.
namespace Saver {

bool SignalSaverStartup();
bool SignalSaverShutdown();

}  // namespace Saver
