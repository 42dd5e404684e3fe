#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/command_line.h"

namespace {

using options = std::map<std::wstring, std::wstring>;

TEST(CommandLine, ParsesOptions) {
    struct Case {
        const wchar_t* text;
        options expected;
    };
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
    EXPECT_FALSE(core::command_line(L"-Tray").has(L"tray"));
    EXPECT_TRUE(core::command_line(L"-tray").has(L"tray"));
}

TEST(CommandLine, BuildsFromArguments) {
    const char* argv[] = {"/usr/bin/saver", "-install", "-timeout:15", "-debug"};
    const core::command_line line(4, argv);
    EXPECT_EQ(line.text(), L"-install -timeout:15 -debug");
    EXPECT_EQ(line.value(L"timeout"), L"15");
    EXPECT_TRUE(line.has(L"debug"));
    EXPECT_FALSE(line.has(L"saver"));
}

}  // namespace
