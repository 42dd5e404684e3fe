#pragma once
// The application object of both programs and their last line against exceptions. Every event
// the loop delivers (commands, slots, timers, input) passes through notify: an exception that
// leaves a handler is logged with its type and text and handed to the program's report (the
// client's message pop-up), and the program goes on. A report that throws itself is only logged.
// The terminate handlers end the process through EndAfterTerminate: the current exception is
// logged, the output flushed and the process ended at once, without static destructors that
// would meet live threads and GL objects. While the object is made, a fatal message of Qt (its
// platform could not open the display, or no platform could start) ends the process with the
// program's sentence ("<program> cannot start. There is no display ...") on standard error and
// 1, in place of Qt's abort. Interface thread only, except EndAfterTerminate.
#include <QApplication>
#include <functional>
#include <string>

namespace Client {

namespace detail {

// Owns Qt's message handler while the application object is made: until released (or gone),
// Qt's fatal messages end the process with the program's sentence and 1, its other messages go
// where they went before, and then that handler is back. Interface thread only; nothing throws.
class StartGuard {
protected:
    explicit StartGuard(const char* program);
    ~StartGuard();
    StartGuard(const StartGuard&) = delete;
    StartGuard& operator=(const StartGuard&) = delete;
    void Release();

private:
    bool held_ = true;
};

}  // namespace detail

// How a program ends that has no display to show its windows on.
inline constexpr int NoDisplayStatus = 1;

class GuardedApplication : private detail::StartGuard, public QApplication {
public:
    using Report = std::function<void(const std::wstring& text)>;

    // `program` begins the sentence of a display that could not be opened.
    GuardedApplication(int& argc, char** argv, const char* program = "Lumivale");

    // Where the text of a caught exception goes besides the log; empty: the log only.
    void SetReport(Report report) { report_ = std::move(report); }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void Caught();

    Report report_;
    bool reporting_ = false;
};

// "<type>: <text>" of the exception being handled, or "no exception" outside a handler.
std::wstring DescribeCurrentException();

// Logs the exception being handled (type and text), flushes every output and ends the process
// with the code; no destructor runs.
[[noreturn]] void EndAfterTerminate(int code);

}  // namespace Client
