#pragma once
// Test helper: collects the process logger's lines ("<severity name>] - <message>") in memory, and
// a fresh temporary folder per test. Header-only so that several test programs can share it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>

#include "core/log/logger.h"

namespace testsupport {

class LogCapture {
public:
    LogCapture() { Stream().str(std::wstring()); }

    // Every line written since the capture began.
    std::wstring Text() const { return Stream().str(); }
    bool Contains(const std::wstring& text) const {
        return Text().find(text) != std::wstring::npos;
    }
    // A line with that severity (1 error ... 4 debug) and exactly that message.
    bool HasLine(int severity, const std::wstring& message) const {
        return Contains(core::log::severity_name(severity) + L"] - " + message + L"\r\n");
    }

private:
    static std::wostringstream& Stream() {
        static std::wostringstream* stream = [] {
            auto* s = new std::wostringstream;
            const auto& logger = core::log::logger::instance();
            logger->formatters = core::log::program_line_format(L"");
            logger->threshold = 4;
            logger->add_sink(core::log::sink_record(s, 4));
            return s;
        }();
        return *stream;
    }
};

// A temporary folder named after the running test, removed afterwards. HOME and the XDG folders
// point into it so that nothing of the user's own is touched.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = std::filesystem::temp_directory_path() /
                ("lv-store-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" +
                 info->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "home");
        ::setenv("HOME", (root_ / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ / "home/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ / "home/config").c_str(), 1);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    std::filesystem::path root_;
};

}  // namespace testsupport
