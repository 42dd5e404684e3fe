// lumivale-cli asking for the password on its terminal: it runs on a pseudo-terminal of the test's
// own (without LUMIVALE_PASSWORD), the test types at the prompt as a user would and reads back
// everything the terminal showed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/service_fixture.h"
#include "tests/support/waits.h"

extern char** environ;

namespace lumivale::test {
namespace {

// lumivale-cli with a pseudo-terminal as its controlling terminal and its three standard streams.
// The child is started by posix_spawn in a session of its own, which the terminal's slave side,
// opened there, becomes the controlling terminal of. One thread; failures are test failures.
class TerminalChild {
public:
    TerminalChild(const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& variables) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master_, 0) << std::strerror(errno);
        if (master_ < 0) {
            return;
        }
        ::fcntl(master_, F_SETFD, FD_CLOEXEC);
        char slave[128] = {};
        EXPECT_EQ(::grantpt(master_), 0);
        EXPECT_EQ(::unlockpt(master_), 0);
        EXPECT_EQ(::ptsname_r(master_, slave, sizeof slave), 0);

        // The environment without LUMIVALE_PASSWORD, so the password is asked for.
        SpawnLines::Environment environment{{"LUMIVALE_PASSWORD", std::nullopt}};
        environment.insert(variables.begin(), variables.end());
        SpawnLines lines(LUMIVALE_CLI_BINARY, args, environment);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Opened after the new session is made, so the terminal becomes its controlling one.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, slave, O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        const int spawned = ::posix_spawn(&pid_, lines.argv[0], &actions, &attributes,
                                          lines.argv.data(), lines.envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        EXPECT_EQ(spawned, 0) << std::strerror(spawned);
        if (spawned != 0) {
            pid_ = 0;
        }
    }
    ~TerminalChild() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) {
            ::close(master_);
        }
    }
    TerminalChild(const TerminalChild&) = delete;
    TerminalChild& operator=(const TerminalChild&) = delete;

    // Reads what the terminal shows until it holds the text; false when the terminal closed (or
    // the hang guard passed) first.
    bool WaitFor(const std::string& text) {
        while (shown_.find(text) == std::string::npos) {
            if (!ReadSome()) {
                return false;
            }
        }
        return true;
    }

    // Types the bytes at the terminal, as a keyboard would.
    void Type(const std::string& bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Everything the terminal showed until the program ended, and its exit code.
    std::pair<std::string, int> Finish() {
        while (ReadSome()) {
        }
        int status = 0;
        EXPECT_EQ(::waitpid(pid_, &status, 0), pid_);
        pid_ = 0;
        return {shown_, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
    }

private:
    // One read of the terminal; false once every program closed its side of it.
    bool ReadSome() {
        const auto guard =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangGuardMs);
        pollfd ready{master_, POLLIN, 0};
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                guard - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                ADD_FAILURE() << "the terminal showed nothing more: " << shown_;
                return false;
            }
            const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
            if (polled > 0) {
                break;
            }
            if (polled < 0 && errno != EINTR) {
                return false;
            }
        }
        char buffer[4096];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) {
            return false;  // EIO: the program's side is closed
        }
        shown_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int master_ = -1;
    pid_t pid_ = 0;
    std::string shown_;
};

class CliTerminal : public ServiceTest {};

// The password typed at the prompt is not echoed; one that is not valid text is refused naming the
// password, before anything is sent; an empty one is refused too; the right one signs in.
TEST_F(CliTerminal, ThePasswordTypedAtThePrompt) {
    service.add_account("ann@example.org", "pa55");
    const std::string home = (service.temp_dir() / "home").string();
    std::filesystem::create_directories(home);
    const std::string prompt = "Password for ann@example.org: ";
    struct Case {
        std::string typed;
        int exit_code;
        std::string shown;  // after the prompt and the end of the typed line
        bool sends;
    };
    const Case cases[] = {
        {"pa55\n", 0, "account: ann@example.org\r\ntype: ", true},
        {"\xff\xfe"
         "pa55\n",
         1, "The password entered is not valid text (UTF-8).\r\n", false},
        {"pa\xc3\n", 1, "The password entered is not valid text (UTF-8).\r\n", false},
        {"\n", 1, "No password was entered.\r\n", false},
        {"wrong\n", 1,
         "The service did not accept the address or password of ann@example.org (HTTP 403).\r\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        service.clear_requests();
        TerminalChild child({"--user", "ann@example.org", "profile"},
                            {{"HOME", home}, {"TMPDIR", home}});
        ASSERT_TRUE(child.WaitFor(prompt));
        child.Type(c.typed);
        const auto [shown, exit_code] = child.Finish();
        EXPECT_EQ(exit_code, c.exit_code) << shown;
        // Nothing typed is shown: the prompt, the end of the line, then the program's words.
        EXPECT_EQ(shown.substr(0, prompt.size() + 2 + c.shown.size()), prompt + "\r\n" + c.shown);
        EXPECT_EQ(!service.requests().empty(), c.sends);
    }
}

}  // namespace
}  // namespace lumivale::test
