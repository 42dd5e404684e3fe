#pragma once
// Runs a program and waits for it, without a shell: the first argument is looked up on PATH, the
// others are passed as they are, standard input is empty and standard output and error are
// gathered (up to a limit). A program still running when the time-out passes is stopped together
// with the processes it started (its process group). Stateless and safe from any thread; nothing
// throws except allocation failure.
#include <chrono>
#include <string>
#include <vector>

namespace core {

struct command_result {
    bool started = false;    // false: no such program, or it could not be started
    bool timed_out = false;  // stopped at the time-out
    int exit_code = -1;      // the program's exit status; -1 when it did not exit on its own
    std::string output;      // standard output and error, at most 64 KiB

    bool succeeded() const { return started && !timed_out && exit_code == 0; }
};

command_result run_command(const std::vector<std::string>& arguments,
                           std::chrono::milliseconds timeout);

// True when a program of that name is found on PATH (or the name is a path to an executable).
bool find_program(const std::string& name);

}  // namespace core
