#pragma once
// Runs a program of this project as a child process with its arguments passed byte for byte (any
// bytes, also those that are not text): its own session (no controlling terminal, so nothing waits
// for typing), stdin from /dev/null, stdout and stderr into files of the caller's folder (or both
// into the first, in the order written). The environment is this process's, with the given
// variables replaced (a variable without a value is removed). One object per child; Wait or Kill
// end it (the destructor kills and reaps a child still running); Running reaps a child that ended
// by itself. Failures are test failures. The child is started by posix_spawn, never by a clone
// of this process's memory that the thread checker would take for a fork (its bookkeeping of such
// a child, run in the parent's memory, breaks the parent's list of threads).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace lumivale::test {

struct ChildRun {
    int exit_code = -1;      // 128 + the signal for a child ended by one
    bool signalled = false;  // ended by a signal
    std::string out;
    std::string err;
};

inline std::string ReadAll(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    std::string bytes(error ? 0 : size, '\0');
    std::ifstream(path, std::ios::binary)
        .read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// The argument and environment lines of a program to start: the environment is this process's
// with the given variables replaced (a variable without a value is removed). The pointers stay
// valid while the object lives.
struct SpawnLines {
    using Environment = std::map<std::string, std::optional<std::string>>;
    SpawnLines(const std::string& binary, const std::vector<std::string>& args,
               const Environment& variables) {
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            if (variables.count(text.substr(0, text.find('='))) == 0) {
                env_text.push_back(text);
            }
        }
        for (const auto& [name, value] : variables) {
            if (value) {
                env_text.push_back(name + "=" + *value);
            }
        }
        argv_text.push_back(binary);
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        for (auto& text : env_text) {
            envp.push_back(text.data());
        }
        envp.push_back(nullptr);
        for (auto& text : argv_text) {
            argv.push_back(text.data());
        }
        argv.push_back(nullptr);
    }
    SpawnLines(const SpawnLines&) = delete;
    SpawnLines& operator=(const SpawnLines&) = delete;

    std::vector<std::string> env_text;
    std::vector<std::string> argv_text;
    std::vector<char*> envp;
    std::vector<char*> argv;
};

class ChildProcess {
public:
    using Environment = SpawnLines::Environment;
    enum class Output { separate, merged };

    ChildProcess(const std::string& binary, const std::vector<std::string>& args,
                 const std::filesystem::path& folder, const Environment& variables = {},
                 Output output = Output::separate)
        : out_(folder / "child-out.txt"), err_(folder / "child-err.txt") {
        SpawnLines lines(binary, args, variables);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (output == Output::merged) {
            posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        const int spawned = posix_spawn(&pid_, lines.argv[0], &actions, &attributes,
                                        lines.argv.data(), lines.envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        EXPECT_EQ(spawned, 0) << std::strerror(spawned);
        if (spawned != 0) {
            pid_ = 0;
        }
    }
    ~ChildProcess() {
        if (pid_ > 0) {
            Kill();
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Whether the child still runs; one that has ended is reaped here.
    bool Running() {
        if (pid_ <= 0 || reaped_) {
            return false;
        }
        reaped_ = ::waitpid(pid_, &status_, WNOHANG) == pid_;
        return !reaped_;
    }

    ChildRun Wait() {
        ChildRun run;
        if (pid_ <= 0) {
            return run;
        }
        if (!reaped_) {
            EXPECT_EQ(::waitpid(pid_, &status_, 0), pid_);
        }
        const int status = status_;
        pid_ = 0;
        reaped_ = false;
        run.signalled = WIFSIGNALED(status);
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.out = ReadAll(out_);
        run.err = ReadAll(err_);
        return run;
    }
    pid_t Pid() const { return pid_; }
    // The file of standard output (of both outputs when merged).
    const std::filesystem::path& OutPath() const { return out_; }

    // Ends the child at once, as a crash or a closed terminal would.
    ChildRun Kill() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
        }
        return Wait();
    }

private:
    std::filesystem::path out_;
    std::filesystem::path err_;
    pid_t pid_ = 0;
    int status_ = 0;
    bool reaped_ = false;
};

}  // namespace lumivale::test
