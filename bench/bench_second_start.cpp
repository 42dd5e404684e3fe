// A second start of the client beside its floor, as whole processes. This program plays the
// running client: it holds the client's lock and listens on its socket. Each round starts
// `Lumivale -debug` through QProcess and times it until the process has ended and its "show"
// has arrived, then starts /bin/true through the same QProcess code and times it until it has
// ended and this program's own "show" has made the same trip over the socket. The rounds
// alternate; the medians, spreads and the ratio of each pair are printed.
//   bench_second_start [ROUNDS]   (default 9)
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "host/instance_channel.h"
#include "host/instance/instance_guard.h"

namespace {

using Client::InstanceChannel;
using Client::InstanceGuard;

// Runs the event loop until the condition holds; false after 30 s without it.
bool WaitFor(const std::function<bool()>& condition) {
    const QDeadlineTimer deadline(30000);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

struct Spread {
    double min, median, max;
};

Spread Of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    QTemporaryDir runtime;
    QTemporaryDir home;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    qputenv("HOME", home.path().toUtf8());
    InstanceGuard running = InstanceGuard::Acquire(Client::ClientInstanceName);
    const QString socket =
        QString::fromStdString(InstanceGuard::SocketPath(Client::ClientInstanceName));
    int received = 0;
    InstanceChannel channel([&received](const QString&) { ++received; });
    if (!running.IsHeld() || !channel.Listen(socket)) {
        std::fprintf(stderr, "cannot play the running client\n");
        return 1;
    }
    // One timed start: the program has ended and one more "show" has arrived.
    const auto start = [&](const QString& program, const QStringList& args, bool send) {
        const int before = received;
        QElapsedTimer timer;
        timer.start();
        QProcess process;
        process.start(program, args);
        const bool ended = WaitFor([&] { return process.state() == QProcess::NotRunning; });
        if (send) {
            InstanceChannel::Send(socket, QLatin1String(Client::ShowMessage));
        }
        const bool shown = WaitFor([&] { return received > before; });
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        return ended && shown ? ms : -1.0;
    };
    std::vector<double> client;
    std::vector<double> floor;
    std::vector<double> ratio;
    start(QStringLiteral(LUMIVALE_CLIENT_BIN), {QStringLiteral("-debug")}, false);  // warm-up
    start(QStringLiteral("/bin/true"), {}, true);
    for (int i = 0; i < rounds; ++i) {
        const double a =
            start(QStringLiteral(LUMIVALE_CLIENT_BIN), {QStringLiteral("-debug")}, false);
        const double b = start(QStringLiteral("/bin/true"), {}, true);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "round %d: a start did not end or its message did not arrive\n",
                         i);
            return 1;
        }
        client.push_back(a);
        floor.push_back(b);
        ratio.push_back(a / b);
    }
    std::printf("%-44s %9s %9s %9s\n", "", "min", "median", "max");
    const auto row = [](const char* name, const Spread& s, const char* unit) {
        std::printf("%-44s %9.2f %9.2f %9.2f %s\n", name, s.min, s.median, s.max, unit);
    };
    row("second start, Lumivale -debug", Of(client), "ms");
    row("/bin/true + socket round trip", Of(floor), "ms");
    row("ratio (pair by pair)", Of(ratio), "x");
    return 0;
}
