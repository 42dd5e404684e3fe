#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/exceptions.h"
#include "core/process.h"
#include "core/version.h"

namespace {

TEST(Version, ParsesVersionTexts) {
    struct Case {
        std::string text;
        core::version_numbers expected;
    };
    const Case cases[] = {
        {"1, 2, 3, 4", {1, 2, 3, 4}}, {"1.2.3.4", {1, 2, 3, 4}},
        {"1.2", {1, 2, 0, 0}},        {"1.2.3.4.5", {1, 2, 3, 4}},
        {"1..2", {1, 2, 0, 0}},       {"10", {10, 0, 0, 0}},
        {"2.0.1.", {2, 0, 1, 0}},     {std::string("3.1\0x", 5), {3, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::parse_version(c.text), c.expected) << c.text;
    }
    EXPECT_EQ(core::parse_version(std::wstring(L"7.8")), (core::version_numbers{7, 8, 0, 0}));
}

TEST(Version, RejectsBadTexts) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "The version string is empty."},
        {"1.x", "Cannot parse the version string."},
        {"1.99999999999", "Cannot parse the version string."},
        {"a", "Cannot parse the version string."},
    };
    for (const auto& [text, message] : cases) {
        try {
            core::parse_version(text);
            ADD_FAILURE() << text;
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(error.what(), message) << text;
        }
    }
}

TEST(Version, FormatsFourNumbers) {
    EXPECT_EQ(core::format_version({1, 2, 3, 4}), "1.2.3.4");
}

TEST(Version, ReadsTheProgramsOwnRecord) {
    core::module_handle self;
    core::get_module_handle(self);
    const auto narrow = core::get_module_version_info(self);
    EXPECT_EQ(narrow.internal_name(), "tests");
    EXPECT_EQ(narrow.company_name(), "Lumivale");
    EXPECT_EQ(narrow.product_version(), narrow.file_version());
    EXPECT_GT(narrow.product_version()[0] + narrow.product_version()[1], 0);
    const core::file_version_info<wchar_t> wide(self);
    EXPECT_EQ(wide.internal_name(), L"tests");
    EXPECT_EQ(wide.product_version(), narrow.product_version());
}

TEST(Version, FileWithoutRecordIsReported) {
    const std::string path = "/bin/sh";
    try {
        core::file_version_info<char> info(path);
        FAIL();
    } catch (const core::core_exception& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot determine whether the file '/bin/sh' contains a version information.");
    }
    EXPECT_THROW(core::file_version_info<char>("/nonexistent/file"), core::core_exception);
}

}  // namespace
