#pragma once
// The client's log as both of its programs (the start-up program and the client program) start
// it, first thing in main: lines read "client [<severity>] - <message>" and are flushed at once;
// with "-debug" on the command line they also go to standard error, starting with the program's
// version. Main thread, before other threads start; nothing here throws beyond the command line's
// own parsing.
#include "core/command_line.h"

namespace Client {

// Sets the log up and returns the parsed command line.
core::command_line StartClientLog(int argc, const char* const* argv);

// False, after saying on standard error (and in the log) which argument is not valid text, when
// the command line cannot be read: the program then ends before it does anything.
bool ReadableCommandLine(const core::command_line& options);

}  // namespace Client
