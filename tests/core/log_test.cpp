/*
 * Drives core::log::logger with string streams as sinks and compares what reaches them. A line
 * passes the enabled switch, the logger's threshold and then each sink's own level, and the
 * formatters shape its text. Severities run from 1 for errors to 4 for debug lines, so a larger
 * limit lets more through. The logger deletes the streams attached to it, except the standard
 * ones, so a test may read a stream only while its logger lives.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

#include "core/log/logger.h"

namespace {

// A stream that reports its own destruction, to check who owns it.
class watched_stream : public std::wostringstream {
public:
    explicit watched_stream(bool& gone) : gone_(gone) {}
    ~watched_stream() override { gone_ = true; }

private:
    // A reference to the test's own flag, which can still be read after the stream is gone.
    bool& gone_;
};

struct LoggerFixture : ::testing::Test {
    core::log::logger logger;
    // Owned by the logger once the constructor has attached it; this pointer serves only to read
    // the text and must not be deleted.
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
    // Severity 4 lies above the threshold of 2 and is dropped, while the next line, at 2, just
    // passes.
    logger.write(L"dropped", 4);
    logger.write(L"kept", 2);
    logger.threshold = 5;
    logger.enabled = false;
    logger.write(L"disabled", 1);
    logger.enabled = true;
    auto* quiet = new std::wostringstream;
    // This sink takes errors only, so the warning below reaches the first sink and leaves this one
    // empty.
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
        // Both thresholds, 5 and 3, admit the writer's severity of 3, so the changes vary the
        // format without suppressing lines.
        logger.set_formatters(core::log::program_line_format(i % 2 ? L"client [" : L"cli ["));
        logger.threshold = i % 2 ? 5 : 3;
        // The writer may be appending to this stream, so it is cleared through the logger and not
        // directly.
        logger.exclusive([&] { out->str(std::wstring()); });
    }
    stop = true;
    // The stream is read without the logger below, which needs the writer to have ended.
    writer.join();
    std::wistringstream lines(out->str());
    // Lines end in \r\n and are split at \n, so each one keeps its \r.
    for (std::wstring line; std::getline(lines, line, L'\n');) {
        EXPECT_TRUE(line == L"client [info] - job\r" || line == L"cli [info] - job\r") << line;
    }
}

// Whether a line would be written, asked before a costly text is built: the logger enabled, the
// threshold and the widest attached sink must all admit the severity.
TEST(Logger, AdmitsWhatSomeSinkWouldWrite) {
    struct Case {
        const char* what;
        bool enabled;
        int threshold;
        std::vector<int> sinks;
        int severity;
        bool admitted;
    };
    // With sinks of 4 and 2, a line of severity 4 is admitted because one sink takes it. Without a
    // sink there is nobody to write for, so even an error is refused.
    const Case cases[] = {
        {"no sink", true, 5, {}, 1, false},
        {"a sink of every severity", true, 5, {5}, 4, true},
        {"a sink of warnings, a debug line", true, 5, {2}, 4, false},
        {"a sink of warnings, a warning line", true, 5, {2}, 2, true},
        {"the wider of two sinks", true, 5, {4, 2}, 4, true},
        {"a sink of debug lines, a debug line", true, 5, {4}, 4, true},
        {"a threshold below the line", true, 3, {5}, 4, false},
        {"a threshold at the line", true, 4, {5}, 4, true},
        {"disabled", false, 5, {5}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        core::log::logger logger;
        logger.enabled = c.enabled;
        logger.threshold = c.threshold;
        for (const int level : c.sinks) {
            logger.add_sink(core::log::sink_record(new std::wostringstream, level));
        }
        EXPECT_EQ(logger.admits(c.severity), c.admitted);
    }
}

TEST_F(LoggerFixture, UnknownSeverityIsDroppedWithoutThrowing) {
    // Writing a severity that has no name drops the line quietly, whereas asking for such a name
    // directly throws.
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
    // No formatters were set, so nothing at all reaches the stream, not even a line end.
    logger.write(L"x", 1);
    EXPECT_TRUE(out->str().empty());
}

TEST(Logger, ProcessLoggerIsOne) {
    EXPECT_EQ(core::log::logger::instance().get(), core::log::logger::instance().get());
}

}  // namespace
