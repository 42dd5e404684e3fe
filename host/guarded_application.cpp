/*
 * Turns failures of a Qt program into log lines and readable text. A message handler swapped in
 * during construction catches Qt's fatal start-up message; after that, notify catches what event
 * handlers throw and passes it to Caught, which logs it and calls the report. Both Caught and
 * EndAfterTerminate get their text from DescribeCurrentException, so they depend on being called
 * while an exception is current.
 */
#include "host/guarded_application.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

#include "core/log/logger.h"
#include "core/text.h"
#include "host/display_check.h"

namespace Client {
namespace {

std::wstring Demangled(const char* name) {
    if (name == nullptr) {
        return L"unknown";
    }
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter; when it
    // fails, the raw name is used.
    std::unique_ptr<char, void (*)(void*)> readable(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return core::utf8_to_wide(status == 0 && readable ? readable.get() : name);
}

// The program named in the sentence, and where Qt's messages went before, while the application
// object is made (interface thread only).
const char* startingProgram = "Lumivale";
QtMessageHandler previousHandler = nullptr;

void OnStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        if (previousHandler != nullptr) {
            previousHandler(type, context, text);
        }
        return;
    }
    const std::string line =
        std::string(startingProgram) + " cannot start. " + DisplayNotOpenedProblem();
    core::log::write(1, core::utf8_to_wide(line) + L" Qt: " + text.toStdWString());
    std::fprintf(stderr, "%s\n", line.c_str());
    // _Exit does not flush the stdio buffers, so it is done here.
    std::fflush(nullptr);
    std::_Exit(NoDisplayStatus);
}

}  // namespace

namespace detail {

StartGuard::StartGuard(const char* program) {
    startingProgram = program;
    previousHandler = qInstallMessageHandler(OnStartMessage);
}

StartGuard::~StartGuard() {
    Release();
}

void StartGuard::Release() {
    // The exchange lets only the first call restore the handler: the constructor of
    // GuardedApplication releases early, and the destructor's later call must not undo a handler
    // installed since.
    if (std::exchange(held_, false)) {
        qInstallMessageHandler(previousHandler);
    }
}

}  // namespace detail

// StartGuard is the first base, so its handler is already in place while the QApplication
// constructor opens the display.
GuardedApplication::GuardedApplication(int& argc, char** argv, const char* program)
    : StartGuard(program), QApplication(argc, argv) {
    Release();
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        Caught();
    }
    return false;
}

void GuardedApplication::Caught() {
    const std::wstring text = DescribeCurrentException();
    core::log::write(1, L"An event handler failed: " + text);
    // A report may run its own event loop, and a handler failing in there comes back here;
    // reporting_ keeps that second failure to the log instead of nesting reports.
    if (!report_ || reporting_) {
        return;
    }
    reporting_ = true;
    try {
        report_(text);
    } catch (...) {
        core::log::write(1, L"The failure could not be reported: " + DescribeCurrentException());
    }
    reporting_ = false;
}

std::wstring DescribeCurrentException() {
    const std::exception_ptr current = std::current_exception();
    if (!current) {
        return L"no exception";
    }
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        return Demangled(typeid(e).name()) + L": " + core::utf8_to_wide(e.what());
    } catch (...) {
        // Reached by thrown values outside std::exception: throw 5 gives "int: (no text)".
        const std::type_info* type = abi::__cxa_current_exception_type();
        return Demangled(type != nullptr ? type->name() : nullptr) + L": (no text)";
    }
}

void EndAfterTerminate(int code) {
    core::log::write(1,
                     L"The program ends on an unhandled exception: " + DescribeCurrentException());
    std::wcerr.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace Client
