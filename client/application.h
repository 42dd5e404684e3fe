#pragma once
// The client program's body: the terminate handler, the start-up in its fixed order (logger
// format, "debug" sink, single-instance guard, game loop, main frame, window state, deferred
// start-up, "tray"), the run and the shut-down. RunApplication answers the exit code: 0 after a
// normal exit, -1 when another client runs (and has shown its window) or the window cannot be
// made, NotRespondingStatus when another client runs but does not answer. Main thread only.
namespace Client {

// Logs "term_func() was called by terminate()." and the exception, then ends the process with
// -1 at once (no static destructor runs).
[[noreturn]] void term_func();
int RunApplication(int argc, char** argv);

}  // namespace Client
