#pragma once
// The application object of both programs and their last line against exceptions. Every event
// the loop delivers (commands, slots, timers, input) passes through notify: an exception that
// leaves a handler is logged with its type and text and handed to the program's report (the
// client's message pop-up), and the program goes on. A report that throws itself is only logged.
// The terminate handlers end the process through EndAfterTerminate: the current exception is
// logged, the output flushed and the process ended at once, without static destructors that
// would meet live threads and GL objects. Interface thread only, except EndAfterTerminate.
#include <QApplication>
#include <functional>
#include <string>

namespace Client {

class GuardedApplication : public QApplication {
public:
    using Report = std::function<void(const std::wstring& text)>;

    GuardedApplication(int& argc, char** argv);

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
