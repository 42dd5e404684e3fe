#pragma once
// One run of a program of this project as a child process, for the tests that drive the real
// programs: its environment is the test's (private home, the local service's addresses) without
// the leak checker, its output and log (-debug) are collected, and the test waits for a line of
// the log or for the exit, with a generous bound only as a failure guard. A run still going when
// the object goes is killed. Main thread only.
#include <signal.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <utility>
#include <vector>

#include "tests/client/client_fixture.h"

namespace lumivale::test {

// The bound of every wait for a started program, only a guard against a hang: a sanitizer build's
// start (its drawing set-up) or exit (its leak check of the whole process) has each taken over a
// minute with twice as many busy processes as cores beside it.
inline constexpr int kProgramGuardMs = 240000;

class ProgramRun {
public:
    // extra: variables set in the program's environment (a null value removes the variable).
    ProgramRun(const QString& binary, const QStringList& args,
               const std::vector<std::pair<QString, QString>>& extra = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : extra) {
            if (value.isNull()) {
                env.remove(name);
            } else {
                env.insert(name, value);
            }
        }
        // Mesa's unloaded driver leaves blocks the leak checker cannot name. Without a local
        // service the sign-in goes to an address where none is reachable.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        if (!env.contains(QStringLiteral("LUMIVALE_SERVICE_URL"))) {
            env.insert(QStringLiteral("LUMIVALE_SERVICE_URL"),
                       QStringLiteral("https://127.0.0.1:9/"));
        }
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(binary, args + QStringList{QStringLiteral("-debug")});
    }
    ~ProgramRun() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    QString Log() {
        log_ += QString::fromUtf8(process_.readAll());
        return log_;
    }
    // False when the program ended or the guard's time passed before the line came.
    bool WaitForLine(const QString& line, int limitMs = kProgramGuardMs) {
        PumpUntil([&] { return Log().contains(line) || process_.state() == QProcess::NotRunning; },
                  limitMs);
        return Log().contains(line);
    }
    // Waits for the exit; false when the guard's time passed first.
    bool WaitForExit(int limitMs = kProgramGuardMs) {
        const bool ended = PumpUntil(
            [&] {
                return process_.state() == QProcess::NotRunning || process_.waitForFinished(10);
            },
            limitMs);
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
    bool IsRunning() const { return process_.state() != QProcess::NotRunning; }
    // Stand for an end by a signal and for no end within the guard's time, which no exit code
    // can be.
    static constexpr int Crashed = 1000;
    static constexpr int StillRunning = 1001;
    // The exit code as the program returned it (-1 arrives as 255), Crashed or StillRunning.
    int Finish() {
        if (!WaitForExit()) {
            return StillRunning;
        }
        return process_.exitStatus() == QProcess::CrashExit
                   ? Crashed
                   : static_cast<signed char>(process_.exitCode());
    }
    void Signal(int number) { ::kill(static_cast<pid_t>(process_.processId()), number); }
    qint64 ProcessId() const { return process_.processId(); }

private:
    QProcess process_;
    QString log_;
};

}  // namespace lumivale::test
