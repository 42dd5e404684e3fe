// Commands run through posix_spawnp in a process group of their own, their output read through a
// pipe with poll() until it closes or the time-out passes; then the group is stopped with SIGKILL.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "core/command.h"

extern char** environ;

namespace core {

namespace {

constexpr std::size_t kMaxOutput = 64 * 1024;

bool is_executable(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Reads what the pipe holds until it closes or the deadline passes; false at the deadline.
bool read_until_closed(int fd, std::chrono::steady_clock::time_point deadline,
                       std::string& output) {
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return ready == 0 ? false : true;
        }
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return true;
        }
        const std::size_t room = kMaxOutput - std::min(kMaxOutput, output.size());
        output.append(buffer, std::min(room, static_cast<std::size_t>(got)));
    }
}

// Starts the program in a process group of its own, standard input from /dev/null and both
// outputs into output_fd; the child's pid, or 0 when it could not be started.
pid_t spawn_in_own_group(std::vector<char*>& argv, int output_fd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, output_fd, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : 0;
}

// Reaps the child by the deadline once its output closed; a child still running then, or one
// whose output never closed, has its group killed and is reaped. False when it was killed.
bool wait_for_exit(pid_t pid, bool closed, std::chrono::steady_clock::time_point deadline,
                   int& status) {
    pid_t waited = 0;
    if (closed) {
        // The output closed; the program may still be ending (or have left a child holding none).
        while ((waited = ::waitpid(pid, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            ::usleep(1000);
        }
    }
    if (waited != pid) {
        ::kill(-pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return false;
    }
    return true;
}

}  // namespace

bool find_program(const std::string& name) {
    if (name.empty()) {
        return false;
    }
    if (name.find('/') != std::string::npos) {
        return is_executable(name);
    }
    const char* path = std::getenv("PATH");
    std::string_view rest = path == nullptr ? std::string_view("/usr/bin:/bin") : path;
    while (true) {
        const std::size_t colon = rest.find(':');
        std::string folder(rest.substr(0, colon));
        if (folder.empty()) {
            folder = ".";
        }
        if (is_executable(folder + "/" + name)) {
            return true;
        }
        if (colon == std::string_view::npos) {
            return false;
        }
        rest.remove_prefix(colon + 1);
    }
}

command_result run_command(const std::vector<std::string>& arguments,
                           std::chrono::milliseconds timeout) {
    command_result result;
    if (arguments.empty() || !find_program(arguments.front())) {
        return result;
    }
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (auto& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        return result;
    }
    const pid_t pid = spawn_in_own_group(argv, pipe_fds[1]);
    ::close(pipe_fds[1]);
    if (pid == 0) {
        ::close(pipe_fds[0]);
        return result;
    }
    result.started = true;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const bool closed = read_until_closed(pipe_fds[0], deadline, result.output);
    ::close(pipe_fds[0]);

    int status = 0;
    if (!wait_for_exit(pid, closed, deadline, status)) {
        result.timed_out = true;
        return result;
    }
    if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    }
    return result;
}

}  // namespace core
