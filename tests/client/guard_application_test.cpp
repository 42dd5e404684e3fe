// The last line against exceptions: a handler that throws (a timer's slot, a queued call, the
// slot of a signal) is logged with its type and text and reported, and the program goes on; a
// terminate ends the process at once with the exception in the log and no exit handlers.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "client/application.h"
#include "host/guarded_application.h"
#include "client_fixture.h"
#include "core/exceptions.h"
#include "core/log/logger.h"
#include "tests/support/log_capture.h"

CLIENT_TEST_LEAK_SUPPRESSIONS

namespace {

TEST(GuardedApplicationTest, AThrowingHandlerIsLoggedAndReportedAndTheProgramGoesOn) {
    lumivale::test::TestHome();
    auto& log = lumivale_test::LogCapture::Instance();
    log.Clear();
    static int argc = 1;
    static char name[] = "test_client_guard";
    static char* argv[] = {name, nullptr};
    Client::GuardedApplication app(argc, argv);
    std::vector<std::wstring> reports;
    app.SetReport([&reports](const std::wstring& text) { reports.push_back(text); });

    QTimer::singleShot(0, [] { throw std::runtime_error("the timer's slot failed"); });
    QMetaObject::invokeMethod(
        &app, [] { throw core::invalid_operation_exception("the queued call failed"); },
        Qt::QueuedConnection);
    // A slot of a signal, as a button's click reaches the views.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout,
                     [] { throw std::logic_error("the click handler failed"); });
    timer.start(0);
    ASSERT_TRUE(lumivale::test::PumpUntil([&] { return reports.size() >= 3; }));

    const std::pair<const wchar_t*, const wchar_t*> expected[] = {
        {L"std::logic_error", L"the click handler failed"},
        {L"std::runtime_error", L"the timer's slot failed"},
        {L"core::invalid_operation_exception", L"the queued call failed"},
    };
    for (const auto& [type, text] : expected) {
        const std::wstring line = std::wstring(type) + L": " + text;
        EXPECT_TRUE(log.Contains(line)) << log.Text().size();
        EXPECT_NE(std::find(reports.begin(), reports.end(), line), reports.end());
    }
    // The loop still runs its handlers; a report that fails itself is only logged.
    app.SetReport([](const std::wstring&) { throw std::runtime_error("no pop-up"); });
    bool after = false;
    QTimer::singleShot(0, [] { throw std::runtime_error("once more"); });
    QTimer::singleShot(0, [&after] { after = true; });
    ASSERT_TRUE(lumivale::test::PumpUntil([&] { return after; }));
    EXPECT_TRUE(log.Contains(L"std::runtime_error: once more"));
    EXPECT_TRUE(log.Contains(L"std::runtime_error: no pop-up"));
}

TEST(TerminateTest, TheClientEndsAtOnceWithTheExceptionInTheLog) {
    const auto file = lumivale::test::TestHome() / "terminate.log";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto& logger = *core::log::logger::instance();
        logger.set_formatters(core::log::program_line_format(L"client ["));
        logger.auto_flush = true;
        logger.add_sink(core::log::sink_record(new std::wofstream(file), 5));
        std::atexit([] { core::log::write(1, L"an exit handler ran"); });
        std::set_terminate(Client::term_func);
        std::thread([] { throw std::out_of_range("nobody caught this"); }).join();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    std::wifstream in(file);
    std::wstringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find(L"term_func() was called by terminate()."), std::wstring::npos);
    EXPECT_NE(text.str().find(L"std::out_of_range: nobody caught this"), std::wstring::npos)
        << text.str();
    EXPECT_EQ(text.str().find(L"an exit handler ran"), std::wstring::npos);
}

}  // namespace
