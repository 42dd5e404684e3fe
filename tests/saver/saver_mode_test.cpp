// The choice of the mode: the screensaver convention's options in name order (the first that
// names a mode wins), window values, the install time-out, and the daemon's own options.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "saver/saver_mode.h"
#include "saver/usage.h"

namespace {

using Saver::Host;
using Saver::Mode;

// A command line as main gets it: the program's name, then the line's words.
class Arguments {
public:
    explicit Arguments(const std::string& line) : words_{"saver"} {
        std::istringstream in(line);
        for (std::string word; in >> word;) {
            words_.push_back(word);
        }
        for (const auto& word : words_) {
            argv_.push_back(word.c_str());
        }
    }
    int Count() const { return static_cast<int>(argv_.size()); }
    const char* const* Values() const { return argv_.data(); }

private:
    std::vector<std::string> words_;
    std::vector<const char*> argv_;
};

Saver::Selection Select(const std::string& line) {
    const Arguments args(line);
    return Saver::SelectMode(args.Count(), args.Values());
}

TEST(SaverModeTest, OptionsSelectTheirModes) {
    struct Case {
        const char* line;
        Mode mode;
        std::optional<std::uint64_t> window;
        Host host;
    };
    const Case cases[] = {
        {"", Mode::Config, std::nullopt, Host::Own},
        {"/c:1234", Mode::Config, 1234, Host::Own},
        {"-c", Mode::Config, std::nullopt, Host::Own},
        {"-p 1234", Mode::Preview, 1234, Host::Embedded},
        {"/P 1234", Mode::Preview, 1234, Host::Embedded},
        {"-l 77", Mode::Preview, 77, Host::Embedded},
        {"-S", Mode::Saver, std::nullopt, Host::Own},
        {"-a x", Mode::Password, 0, Host::Own},
        {"-x", Mode::None, std::nullopt, Host::Own},
        {"-install", Mode::Install, std::nullopt, Host::Own},
        {"-uninstall", Mode::Uninstall, std::nullopt, Host::Own},
        // The first option naming a mode, not the first option: "debug" sorts before "s".
        {"-s -debug", Mode::Saver, std::nullopt, Host::Own},
        {"-debug -c", Mode::Config, std::nullopt, Host::Own},
        {"-window-id 0x2c00007", Mode::Saver, 0x2c00007, Host::Embedded},
        {"-window-id 46137351", Mode::Saver, 46137351, Host::Embedded},
        {"-window", Mode::Saver, std::nullopt, Host::Own},
    };
    for (const Case& c : cases) {
        const Saver::Selection s = Select(c.line);
        EXPECT_EQ(s.SelectedMode, c.mode) << c.line;
        EXPECT_EQ(s.Window, c.window) << c.line;
        EXPECT_EQ(s.WindowHost, c.host) << c.line;
    }
    EXPECT_TRUE(Select("-window").Windowed);
    EXPECT_TRUE(Select("-window-id 5").UnderDaemon);
    EXPECT_FALSE(Select("-s").UnderDaemon);
}

TEST(SaverModeTest, InstallTimeout) {
    EXPECT_EQ(Select("-install").TimeoutMinutes, 1u);
    EXPECT_EQ(Select("-install -timeout:10").TimeoutMinutes, 10u);
    EXPECT_FALSE(Select("-install").TimeoutGiven);
    EXPECT_TRUE(Select("-install -timeout:10").TimeoutGiven);
    EXPECT_FALSE(Select("-install -timeout:10").BadTimeout);
    for (const char* bad : {"-install -timeout:abc", "-install -timeout:-3", "-install -timeout:1x",
                            "-install -timeout:99999999999"}) {
        const auto s = Select(bad);
        EXPECT_EQ(s.SelectedMode, Mode::Install) << bad;
        EXPECT_TRUE(s.BadTimeout) << bad;
    }
    // Looked up by its exact name: "Timeout" is another option.
    EXPECT_FALSE(Select("-install -Timeout:abc").BadTimeout);
}

TEST(SaverModeTest, RootWindowFromTheDaemon) {
    ::setenv("XSCREENSAVER_WINDOW", "0x400007", 1);
    EXPECT_EQ(Select("-root").Window, 0x400007u);
    ::setenv("XSCREENSAVER_WINDOW", "4194311", 1);
    EXPECT_EQ(Select("-root").Window, 4194311u);
    ::unsetenv("XSCREENSAVER_WINDOW");
    const auto root = Select("-root");
    EXPECT_EQ(root.Window, 0u) << "the root window";
    EXPECT_EQ(root.SelectedMode, Mode::Saver);
    EXPECT_TRUE(root.UnderDaemon);
}

// The exact command lines the desktop's screensaver daemon and its settings tool run: both
// spellings of each option; a window id wins over the root window; $XSCREENSAVER_WINDOW (when
// set) names the daemon's window for the root.
TEST(SaverModeTest, DaemonCommandLines) {
    struct Case {
        const char* line;
        const char* daemonWindow;  // $XSCREENSAVER_WINDOW, or unset
        Mode mode;
        std::optional<std::uint64_t> window;
        Host host;
        bool underDaemon;
        bool windowed;
    };
    const Case cases[] = {
        {"--root", "0x400007", Mode::Saver, 0x400007, Host::Embedded, true, false},
        {"-root", "0x400007", Mode::Saver, 0x400007, Host::Embedded, true, false},
        {"--root", nullptr, Mode::Saver, 0, Host::Embedded, true, false},
        {"--root --window-id 0x2c00007", "0x400007", Mode::Saver, 0x2c00007, Host::Embedded, true,
         false},
        {"-root -window-id 0x2c00007", nullptr, Mode::Saver, 0x2c00007, Host::Embedded, true,
         false},
        {"--window-id 0x2c00007 --root", nullptr, Mode::Saver, 0x2c00007, Host::Embedded, true,
         false},
        {"--window-id 46137351", nullptr, Mode::Saver, 46137351, Host::Embedded, true, false},
        {"--window", nullptr, Mode::Saver, std::nullopt, Host::Own, true, true},
        {"-window", nullptr, Mode::Saver, std::nullopt, Host::Own, true, true},
        {"--root -debug", "0x400007", Mode::Saver, 0x400007, Host::Embedded, true, false},
        // Not the daemon's: three dashes, a longer name, a window id without its value.
        {"---root", nullptr, Mode::None, std::nullopt, Host::Own, false, false},
        {"--rooted", nullptr, Mode::None, std::nullopt, Host::Own, false, false},
        {"--window-id", nullptr, Mode::None, std::nullopt, Host::Own, false, false},
    };
    for (const Case& c : cases) {
        if (c.daemonWindow != nullptr) {
            ::setenv("XSCREENSAVER_WINDOW", c.daemonWindow, 1);
        } else {
            ::unsetenv("XSCREENSAVER_WINDOW");
        }
        const Saver::Selection s = Select(c.line);
        EXPECT_EQ(s.SelectedMode, c.mode) << c.line;
        EXPECT_EQ(s.Window, c.window) << c.line;
        EXPECT_EQ(s.WindowHost, c.host) << c.line;
        EXPECT_EQ(s.UnderDaemon, c.underDaemon) << c.line;
        EXPECT_EQ(s.Windowed, c.windowed) << c.line;
    }
    ::unsetenv("XSCREENSAVER_WINDOW");
}

TEST(SaverModeTest, WindowIds) {
    EXPECT_EQ(Saver::ParseWindowId("  42abc"), 42u);
    EXPECT_EQ(Saver::ParseWindowId("0XfF"), 255u);
    EXPECT_EQ(Saver::ParseWindowId("abc"), std::nullopt);
    EXPECT_EQ(Saver::ParseWindowId(""), std::nullopt);
    EXPECT_EQ(Saver::ParseWindowId("99999999999999999999999"), 9999999999999999999u)
        << "reading stops before the value overflows";
}

// The daemon's window id must be one as a whole: a value that is not (letters, digits followed
// by letters, nothing but "0x", 0, a number past 32 bits) is refused by name with the usage, the
// last value given counts, and a value-less "-window-id" is left to the mode choice.
TEST(SaverModeTest, TheDaemonsWindowIdIsAWholeWindowId) {
    struct Case {
        const char* line;
        std::optional<std::string> refused;
    };
    const Case cases[] = {
        {"-window-id 0x2c00007", std::nullopt},
        {"--window-id 46137351 --root", std::nullopt},
        {"-window-id 0XfFfFfFfF", std::nullopt},
        {"-window-id 4294967295", std::nullopt},
        {"-window-id 1", std::nullopt},
        {"-window-id", std::nullopt},
        {"-root", std::nullopt},
        {"-p xyz", std::nullopt},
        {"-window-id xyz", "xyz"},
        {"--window-id 42abc", "42abc"},
        {"-window-id 0x", "0x"},
        {"-window-id 0", "0"},
        {"-window-id 0x0", "0x0"},
        {"-window-id 4294967296", "4294967296"},
        {"-window-id 0x100000000", "0x100000000"},
        {"-window-id 99999999999999999999999", "99999999999999999999999"},
        {"-window-id -12", "-12"},
        {"-window-id --root", "--root"},
        {"-window-id 5 -window-id x5", "x5"},
    };
    for (const Case& c : cases) {
        const Arguments args(c.line);
        EXPECT_EQ(Saver::BadWindowIdValue(args.Count(), args.Values()), c.refused) << c.line;
        const std::string complaint = Saver::BadWindowIdComplaint(args.Count(), args.Values());
        if (c.refused) {
            EXPECT_NE(complaint.find("\"" + *c.refused + "\""), std::string::npos) << complaint;
            EXPECT_NE(complaint.find(Saver::Usage()), std::string::npos) << c.line;
        } else {
            EXPECT_TRUE(complaint.empty()) << c.line << ": " << complaint;
        }
    }
    EXPECT_EQ(Saver::ReadWholeWindowId(" 0x2c00007\t"), 0x2c00007u) << "blanks around it";
}

// Which arguments ask for help and which options the program does not know: values, both
// spellings of the daemon's options and the install time-out are known; a longer or shorter name
// than one of ours is not.
TEST(SaverModeTest, HelpAndUnknownOptions) {
    struct Case {
        const char* line;
        bool help;
        std::vector<std::string> unknown;
    };
    const Case cases[] = {
        {"-p 1234", false, {}},
        {"/C:1234 -debug", false, {}},
        {"--window-id 0x2c00007 --root", false, {}},
        {"-install -timeout:-3", false, {}},
        {"--help", true, {}},
        {"-h", true, {}},
        {"/?", true, {}},
        {"-config -debug", false, {"-config"}},
        {"--rooted -S -x:1", false, {"--rooted", "-x:1"}},
        {"-hh", false, {"-hh"}},
    };
    for (const Case& c : cases) {
        const Arguments args(c.line);
        EXPECT_EQ(Saver::AsksForHelp(args.Count(), args.Values()), c.help) << c.line;
        EXPECT_EQ(Saver::UnknownOptions(args.Count(), args.Values()), c.unknown) << c.line;
    }
}

}  // namespace
