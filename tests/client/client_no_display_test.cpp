// Both programs without a display, whatever the platform variable says: each start that would
// show a window says why on standard error and ends with 1 before Qt is asked for a platform (Qt
// itself would abort); a display that is named but cannot be opened ends the same way once Qt
// finds it out; a start without a private folder for its lock says that, and ends with 1 too. The
// check follows the platform Qt takes: the command line's, the variable's list, what each needs.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host/display_check.h"
#include "tests/client/client_fixture.h"
#include "tests/client/program_run.h"
#include "tests/support/child_process.h"

namespace {

using lumivale::test::ChildProcess;
using lumivale::test::ChildRun;

// Runs the program to its end (killed past the guard against a hang, which fails the test).
ChildRun RunToEnd(const std::string& program, const std::vector<std::string>& args,
                  const ChildProcess::Environment& variables) {
    lumivale::test::EnsureApplication();
    ChildProcess child(program, args, lumivale::test::TestHome(), variables);
    EXPECT_TRUE(lumivale::test::PumpUntil([&] { return !child.Running(); },
                                          lumivale::test::kProgramGuardMs))
        << program << " still runs";
    return child.Running() ? child.Kill() : child.Wait();
}

struct Program {
    const char* binary;
    std::vector<std::string> args;
    const char* name;  // the sentence's first word
};

const std::vector<Program>& Programs() {
    static const std::vector<Program> programs = {
        {LUMIVALE_CLIENT_BIN, {}, "Lumivale"}, {LUMIVALE_CLIENT_PROGRAM_BIN, {"-tray"}, "Lumivale"},
        {LUMIVALE_SAVER_BIN, {"-s"}, "saver"}, {LUMIVALE_SAVER_BIN, {"-window"}, "saver"},
        {LUMIVALE_SAVER_BIN, {"-c"}, "saver"},
    };
    return programs;
}

TEST(NoDisplayTest, EveryProgramSaysSoAndEndsWithOneWhateverThePlatformVariableSays) {
    struct Case {
        std::optional<std::string> platform;
        std::string problem;
    };
    const std::string lead = "There is no display to show its windows on: ";
    const Case cases[] = {
        {std::nullopt, lead + "neither DISPLAY nor WAYLAND_DISPLAY is set."},
        {"xcb", lead + "the platform xcb (QT_QPA_PLATFORM) needs DISPLAY, which is not set."},
        {"wayland",
         lead + "the platform wayland (QT_QPA_PLATFORM) needs WAYLAND_DISPLAY, which is not set."},
        {"wayland;xcb", lead + "the platforms wayland;xcb (QT_QPA_PLATFORM) need DISPLAY or "
                               "WAYLAND_DISPLAY, and neither is set."},
    };
    for (const Program& program : Programs()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(program.binary) + " " +
                         (program.args.empty() ? "" : program.args[0]) + ", QT_QPA_PLATFORM " +
                         c.platform.value_or("unset"));
            const ChildRun run = RunToEnd(program.binary, program.args,
                                          {{"DISPLAY", std::nullopt},
                                           {"WAYLAND_DISPLAY", std::nullopt},
                                           {"WAYLAND_SOCKET", std::nullopt},
                                           {"QT_QPA_PLATFORM", c.platform}});
            EXPECT_FALSE(run.signalled);
            EXPECT_EQ(run.exit_code, 1);
            EXPECT_EQ(run.err, std::string(program.name) + " cannot start. " + c.problem + "\n");
        }
        // A display named that no server answers: Qt finds it out, and the program ends as well.
        SCOPED_TRACE(std::string(program.binary) + ", a display nobody answers");
        const ChildRun run = RunToEnd(
            program.binary, program.args,
            {{"DISPLAY", ":987"}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", "xcb"}});
        EXPECT_FALSE(run.signalled);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_TRUE(run.err.ends_with(std::string(program.name) + " cannot start. " + lead +
                                      "the display could not be opened (QT_QPA_PLATFORM=xcb, "
                                      "DISPLAY=:987).\n"))
            << run.err;
    }
}

// Without a private folder for the lock and without a display, whatever the platform variable
// says: the reason on standard error alone, and 1.
TEST(NoDisplayTest, AStartWithoutAPrivateFolderSaysWhyAndEndsWithOne) {
    namespace fs = std::filesystem;
    const fs::path root = lumivale::test::TestHome() / "no-folder-no-display";
    fs::create_directories(root);
    std::ofstream(root / "cache") << "a file";
    const std::string said =
        "Lumivale cannot start. There is no private folder for the program's lock and socket: "
        "the folder " +
        (root / "cache" / "lumivale").string() + " cannot be made: Not a directory.\n";
    for (const char* program : {LUMIVALE_CLIENT_BIN, LUMIVALE_CLIENT_PROGRAM_BIN}) {
        for (const std::optional<std::string>& platform :
             {std::optional<std::string>(), std::optional<std::string>("xcb"),
              std::optional<std::string>("wayland")}) {
            SCOPED_TRACE(std::string(program) + ", QT_QPA_PLATFORM " + platform.value_or("unset"));
            const ChildRun run = RunToEnd(program, {},
                                          {{"XDG_RUNTIME_DIR", ""},
                                           {"TMPDIR", root.string()},
                                           {"XDG_CACHE_HOME", (root / "cache").string()},
                                           {"DISPLAY", std::nullopt},
                                           {"WAYLAND_DISPLAY", std::nullopt},
                                           {"QT_QPA_PLATFORM", platform}});
            EXPECT_FALSE(run.signalled);
            EXPECT_EQ(run.exit_code, 1);
            EXPECT_EQ(run.err, said);
        }
    }
}

// Sets the variables for one check and puts them back after it.
class Variables {
public:
    explicit Variables(const std::vector<std::pair<const char*, std::optional<std::string>>>& set) {
        for (const auto& [name, value] : set) {
            const char* before = std::getenv(name);
            saved_.push_back(
                {name, before != nullptr ? std::optional<std::string>(before) : std::nullopt});
            Put(name, value);
        }
    }
    ~Variables() {
        for (const auto& [name, value] : saved_) {
            Put(name, value);
        }
    }
    Variables(const Variables&) = delete;
    Variables& operator=(const Variables&) = delete;

private:
    static void Put(const char* name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// The platform Qt takes and what it needs: a platform without a display server needs none, the
// command line's platform goes before the variable's, a list needs one of its displays, the X
// platform's own -display names one, and the Wayland client's default socket is one.
TEST(NoDisplayTest, TheCheckFollowsThePlatformQtTakes) {
    const std::filesystem::path runtime = lumivale::test::TestHome() / "display-check-run";
    std::filesystem::create_directories(runtime);
    struct Case {
        const char* name;
        std::optional<std::string> platform;
        std::optional<std::string> display;
        std::vector<std::string> args;
        bool waylandSocket;
        bool fine;
    };
    const Case cases[] = {
        {"offscreen", "offscreen", std::nullopt, {}, false, true},
        {"minimal with options", "minimal:enable_fonts", std::nullopt, {}, false, true},
        {"xcb with options", "xcb:foo=bar", std::nullopt, {}, false, false},
        {"xcb with DISPLAY", "xcb", ":1", {}, false, true},
        {"a list, its second there", "wayland;xcb", ":1", {}, false, true},
        {"a list, one without a display server", "xcb;offscreen", std::nullopt, {}, false, true},
        {"the command line's before the variable's",
         "xcb",
         std::nullopt,
         {"-platform", "offscreen"},
         false,
         true},
        {"the command line's needs a display",
         "offscreen",
         std::nullopt,
         {"--platform", "xcb"},
         false,
         false},
        {"-display names one", "xcb", std::nullopt, {"-display", ":1"}, false, true},
        {"the default Wayland socket", "wayland", std::nullopt, {}, true, true},
        {"the default Wayland socket, the session's platform",
         std::nullopt,
         std::nullopt,
         {},
         true,
         true},
        {"a name Qt does not know is Qt's to refuse", "nosuch", std::nullopt, {}, false, true},
        {"an empty variable is no choice", "", std::nullopt, {}, false, false},
    };
    const std::filesystem::path socket = runtime / "wayland-0";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(socket);
        int listening = -1;
        if (c.waylandSocket) {
            listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
            ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        }
        const Variables variables({{"QT_QPA_PLATFORM", c.platform},
                                   {"DISPLAY", c.display},
                                   {"WAYLAND_DISPLAY", std::nullopt},
                                   {"WAYLAND_SOCKET", std::nullopt},
                                   {"XDG_RUNTIME_DIR", runtime.string()}});
        std::vector<const char*> argv{"program"};
        for (const std::string& arg : c.args) {
            argv.push_back(arg.c_str());
        }
        argv.push_back(nullptr);
        const std::string problem =
            Client::NoDisplayProblem(static_cast<int>(argv.size()) - 1, argv.data());
        EXPECT_EQ(problem.empty(), c.fine) << problem;
        if (listening != -1) {
            ::close(listening);
        }
    }
    std::filesystem::remove(socket);
}

}  // namespace
