#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <sstream>
#include <thread>

#include "core/log/logger.h"

namespace {

// A stream that reports its own destruction, to check who owns it.
class watched_stream : public std::wostringstream {
public:
    explicit watched_stream(bool& gone) : gone_(gone) {}
    ~watched_stream() override { gone_ = true; }

private:
    bool& gone_;
};

struct LoggerFixture : ::testing::Test {
    core::log::logger logger;
    std::wostringstream* out = new std::wostringstream;

    LoggerFixture() {
        logger.set_formatters(core::log::program_line_format(L"client ["));
        logger.add_sink(core::log::sink_record(out));
    }
};

TEST_F(LoggerFixture, EverySeverityBecomesOneClientLine) {
    logger.write(L"one", 1);
    logger.write(L"two", 2);
    logger.write(L"three", 3);
    logger.write(L"four", 4);
    EXPECT_EQ(out->str(),
              L"client [error] - one\r\nclient [warning] - two\r\nclient [info] - three\r\n"
              L"client [debug] - four\r\n");
}

TEST_F(LoggerFixture, ThresholdEnabledAndSinkLevelFilter) {
    logger.threshold = 2;
    logger.write(L"dropped", 4);
    logger.write(L"kept", 2);
    logger.threshold = 5;
    logger.enabled = false;
    logger.write(L"disabled", 1);
    logger.enabled = true;
    auto* quiet = new std::wostringstream;
    logger.add_sink(core::log::sink_record(quiet, 1));
    logger.write(L"warning only to the first", 2);
    EXPECT_EQ(out->str(),
              L"client [warning] - kept\r\nclient [warning] - warning only to the first\r\n");
    EXPECT_TRUE(quiet->str().empty());
}

// A test or a program may set the line format and the threshold while a job thread logs: every
// line comes out whole, in the one format or the other (the thread checker sees the rest).
TEST_F(LoggerFixture, SettingsChangeWhileAnotherThreadWrites) {
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop) {
            logger.write(L"job", 3);
        }
    });
    for (int i = 0; i < 200; ++i) {
        logger.set_formatters(core::log::program_line_format(i % 2 ? L"client [" : L"cli ["));
        logger.threshold = i % 2 ? 5 : 3;
        logger.exclusive([&] { out->str(std::wstring()); });
    }
    stop = true;
    writer.join();
    std::wistringstream lines(out->str());
    for (std::wstring line; std::getline(lines, line, L'\n');) {
        EXPECT_TRUE(line == L"client [info] - job\r" || line == L"cli [info] - job\r") << line;
    }
}

TEST_F(LoggerFixture, UnknownSeverityIsDroppedWithoutThrowing) {
    EXPECT_NO_THROW(logger.write(L"bad", 5));
    EXPECT_TRUE(out->str().empty());
    EXPECT_THROW(core::log::severity_name(0), std::runtime_error);
}

TEST(Logger, OwnsAttachedStreamsButNotStandardOnes) {
    bool gone = false;
    {
        core::log::logger logger;
        logger.add_sink(core::log::sink_record(new watched_stream(gone)));
        logger.add_sink(core::log::sink_record(&std::wcerr));
    }
    EXPECT_TRUE(gone);
    EXPECT_TRUE(std::wcerr.good());
    EXPECT_TRUE(core::log::is_standard_stream(&std::wclog));
}

TEST(Logger, EmptyFormatListWritesEmptyLines) {
    core::log::logger logger;
    auto* out = new std::wostringstream;
    logger.add_sink(core::log::sink_record(out));
    logger.write(L"x", 1);
    EXPECT_TRUE(out->str().empty());
}

TEST(Logger, ProcessLoggerIsOne) {
    EXPECT_EQ(core::log::logger::instance().get(), core::log::logger::instance().get());
}

}  // namespace
