/*
 * Feeds command lines to core::command_line, both as one wide string and as an argc/argv pair, and
 * compares the options, the joined text and the report of undecodable arguments. Most of the
 * grammar is held by tables: an option starts with a dash or a slash, its value follows a colon,
 * an equals sign or blanks, and words that belong to no option are left out.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/command_line.h"

namespace {

using options = std::map<std::wstring, std::wstring>;

TEST(CommandLine, ParsesOptions) {
    struct Case {
        const wchar_t* text;
        options expected;
    };
    // The first of two equal names wins, so -a:1 -a:2 gives a = 1. In -path:C:/x the value ends at
    // the second colon and the slash starts a new option, which gives path = C and an empty x.
    const Case cases[] = {
        {L"", {}},
        {L"   ", {}},
        {L"-tray", {{L"tray", L""}}},
        {L"/debug", {{L"debug", L""}}},
        {L"-install -timeout:10", {{L"install", L""}, {L"timeout", L"10"}}},
        {L"-install -timeout=10", {{L"install", L""}, {L"timeout", L"10"}}},
        {L"-install -timeout   10", {{L"install", L""}, {L"timeout", L"10"}}},
        {L"\"C:\\Program Files\\Lumivale\\Lumivale.exe\" -tray", {{L"tray", L""}}},
        {L"\"/opt/lumivale/bin/Lumivale\"", {}},
        {L"-a:1 -a:2", {{L"a", L"1"}}},
        {L"-Tray", {{L"Tray", L""}}},
        {L"-name:a b", {{L"name", L"a"}}},
        {L"-path:C:/x", {{L"path", L"C"}, {L"x", L""}}},
        {L"-p 12345", {{L"p", L"12345"}}},
    };
    for (const auto& c : cases) {
        const core::command_line line(c.text);
        EXPECT_EQ(line.options(), c.expected) << std::wstring(c.text).size();
    }
    // Names are looked up with their case: an option given as Tray is not found as tray.
    EXPECT_FALSE(core::command_line(L"-Tray").has(L"tray"));
    EXPECT_TRUE(core::command_line(L"-tray").has(L"tray"));
}

TEST(CommandLine, BuildsFromArguments) {
    const char* argv[] = {"/usr/bin/saver", "-install", "-timeout:15", "-debug"};
    const core::command_line line(4, argv);
    // The program's path in argv[0] stays out of the joined text, so it can't turn into an option
    // either.
    EXPECT_EQ(line.text(), L"-install -timeout:15 -debug");
    EXPECT_EQ(line.value(L"timeout"), L"15");
    EXPECT_TRUE(line.has(L"debug"));
    EXPECT_FALSE(line.has(L"saver"));
}

// Bytes that are not UTF-8 are named as the user wrote them, and the line is marked unreadable.
TEST(CommandLine, NamesAnArgumentThatIsNotText) {
    struct Case {
        std::vector<const char*> args;
        const char* expected;  // empty: every argument is text
    };
    // A broken value is named by its own option or by the one directly before it. Where no option
    // can be named, as after the plain word x or when the name itself is broken, the position is
    // given, counted without the program's path: bad\xff is argument 4.
    const Case cases[] = {
        {{"-install", "-timeout:\xff"}, "The value of -timeout is not valid text (UTF-8)."},
        {{"/install", "/timeout=1\xfe"}, "The value of /timeout is not valid text (UTF-8)."},
        {{"--user", "\xff\xfe@x.test", "photos"}, "The value of --user is not valid text (UTF-8)."},
        {{"-tray", "-debug", "x", "bad\xff"}, "Argument 4 is not valid text (UTF-8)."},
        {{"-\xff:1"}, "Argument 1 is not valid text (UTF-8)."},
        {{"caf\xc3", "-s"}, "Argument 1 is not valid text (UTF-8)."},
        {{"caf\xc3\xa9", "-s", "\xed\xa0\x80"}, "The value of -s is not valid text (UTF-8)."},
        {{"caf\xc3\xa9", "-s"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"/usr/bin/saver"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const core::command_line line(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(line.invalid_argument(), c.expected) << c.expected;
        // Both functions must agree: first_invalid_argument gives 0 exactly when no message is
        // expected.
        EXPECT_EQ(core::first_invalid_argument(static_cast<int>(argv.size()), argv.data()) == 0,
                  *c.expected == '\0')
            << c.expected;
    }
}

}  // namespace
