#pragma once
// One run of a program of this project as a child process, for the tests that drive the real
// programs: its environment is the test's (private home, the local service's addresses) without
// the leak checker, its output and log (-debug) are collected, and the test waits for a line of
// the log or for the exit, with a generous bound only as a failure guard. A run still going when
// the object goes is killed. Main thread only.
#include <signal.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/client/client_fixture.h"
#include "tests/support/child_process.h"

namespace lumivale::test {

// The bound of every wait for a started program, only a guard against a hang: a sanitizer build's
// start (its drawing set-up) or exit (its leak check of the whole process) has each taken over a
// minute with twice as many busy processes as cores beside it.
inline constexpr int kProgramGuardMs = 240000;

class ProgramRun {
public:
    // extra: variables set in the program's environment (a null value removes the variable).
    ProgramRun(const QString& binary, const QStringList& args,
               const std::vector<std::pair<QString, QString>>& extra = {})
        : child_(binary.toStdString(), Arguments(args), folder_.path().toStdString(),
                 Variables(extra), ChildProcess::Output::merged) {}

    QString Log() {
        std::ifstream in(child_.OutPath(), std::ios::binary);
        in.seekg(static_cast<std::streamoff>(bytes_.size()));
        bytes_.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return QString::fromUtf8(bytes_.data(), static_cast<qsizetype>(bytes_.size()));
    }
    // False when the program ended or the guard's time passed before the line came.
    bool WaitForLine(const QString& line, int limitMs = kProgramGuardMs) {
        PumpUntil([&] { return Log().contains(line) || !child_.Running(); }, limitMs);
        return Log().contains(line);
    }
    // Waits for the exit; false when the guard's time passed first.
    bool WaitForExit(int limitMs = kProgramGuardMs) {
        const bool ended = PumpUntil([&] { return !child_.Running(); }, limitMs);
        Log();
        return ended;
    }
    // Past its start-up: the sign-in has succeeded or failed.
    bool WaitUntilSettled(int limitMs = kProgramGuardMs) {
        return PumpUntil(
            [&] {
                return Log().contains(QStringLiteral("AccountLogInFailed(")) ||
                       Log().contains(QStringLiteral("AccountLogInSucceeded("));
            },
            limitMs);
    }
    bool IsRunning() { return child_.Running(); }
    // Stand for an end by a signal and for no end within the guard's time, which no exit code
    // can be.
    static constexpr int Crashed = 1000;
    static constexpr int StillRunning = 1001;
    // The exit code as the program returned it (-1 arrives as 255), Crashed or StillRunning.
    int Finish() {
        if (!WaitForExit()) {
            return StillRunning;
        }
        const ChildRun run = child_.Wait();
        return run.signalled ? Crashed : static_cast<signed char>(run.exit_code);
    }
    void Signal(int number) {
        if (child_.Running()) {
            ::kill(child_.Pid(), number);
        }
    }
    qint64 ProcessId() const { return child_.Pid(); }

private:
    static std::vector<std::string> Arguments(const QStringList& args) {
        std::vector<std::string> words;
        for (const QString& arg : args) {
            words.push_back(arg.toStdString());
        }
        words.emplace_back("-debug");
        return words;
    }
    static ChildProcess::Environment Variables(
        const std::vector<std::pair<QString, QString>>& extra) {
        // Mesa's unloaded driver leaves blocks the leak checker cannot name. Without a local
        // service the sign-in goes to an address where none is reachable.
        ChildProcess::Environment variables{{"ASAN_OPTIONS", "detect_leaks=0"}};
        if (std::getenv("LUMIVALE_SERVICE_URL") == nullptr) {
            variables["LUMIVALE_SERVICE_URL"] = "https://127.0.0.1:9/";
        }
        for (const auto& [name, value] : extra) {
            if (value.isNull()) {
                variables[name.toStdString()] = std::nullopt;
            } else {
                variables[name.toStdString()] = value.toStdString();
            }
        }
        return variables;
    }

    QTemporaryDir folder_;  // the program's output, removed with the run
    ChildProcess child_;    // killed and reaped with the run when still going
    std::string bytes_;     // the output read so far
};

}  // namespace lumivale::test
