// A second start of the client beside its floor, as whole processes. This program plays the
// running client: it holds the client's lock and listens on its socket. Each round starts
// `Lumivale -debug` (the start-up program users start) through QProcess and times it until the
// process has ended and its "show" has arrived; then the client program `lumivale-client -debug`
// started directly the same way (what a second start cost before the start-up program: every
// library of the client loaded); then /bin/true through the same QProcess code, timed until it
// has ended and a "show" written by this program with bare socket calls (no project code) has
// made the same trip over the socket and its answer has come back, as the start-up program waits
// for it. The rounds alternate; the medians, spreads and the ratios of each round are printed.
//   bench_second_start [ROUNDS]   (default 9)
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/instance/instance_guard.h"
#include "host/instance_channel.h"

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

// The floor's message: one connection to the socket, "show" and a line end, the answer line read
// back (for at most 30 s), closed.
void AskShow(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) {
        return;
    }
    const timeval limit{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
        static const char line[] = "show\n";
        if (::write(fd, line, sizeof(line) - 1) == sizeof(line) - 1) {
            char byte = 0;
            while (::recv(fd, &byte, 1, 0) == 1 && byte != '\n') {
            }
        }
    }
    ::close(fd);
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
        // The floor asks on a thread of its own: the answer comes from this thread's event loop.
        std::atomic<bool> answered{!send};
        std::thread asking;
        if (send) {
            asking = std::thread([&answered, path = socket.toStdString()] {
                AskShow(path);
                answered = true;
            });
        }
        const bool shown = WaitFor([&] { return received > before && answered; });
        if (asking.joinable()) {
            asking.join();
        }
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        return ended && shown ? ms : -1.0;
    };
    const QStringList debug{QStringLiteral("-debug")};
    const QString programs[] = {QStringLiteral(LUMIVALE_CLIENT_BIN),
                                QStringLiteral(LUMIVALE_CLIENT_PROGRAM_BIN)};
    std::vector<double> times[2];
    std::vector<double> floor;
    std::vector<double> ratios[2];
    for (const QString& program : programs) {
        start(program, debug, false);  // warm-up
    }
    start(QStringLiteral("/bin/true"), {}, true);
    for (int i = 0; i < rounds; ++i) {
        double ms[2];
        for (int p = 0; p < 2; ++p) {
            ms[p] = start(programs[p], debug, false);
        }
        const double b = start(QStringLiteral("/bin/true"), {}, true);
        if (ms[0] < 0 || ms[1] < 0 || b < 0) {
            std::fprintf(stderr, "round %d: a start did not end or its message did not arrive\n",
                         i);
            return 1;
        }
        for (int p = 0; p < 2; ++p) {
            times[p].push_back(ms[p]);
            ratios[p].push_back(ms[p] / b);
        }
        floor.push_back(b);
    }
    std::printf("%-48s %9s %9s %9s\n", "", "min", "median", "max");
    const auto row = [](const char* name, const Spread& s, const char* unit) {
        std::printf("%-48s %9.2f %9.2f %9.2f %s\n", name, s.min, s.median, s.max, unit);
    };
    row("second start, Lumivale -debug", Of(times[0]), "ms");
    row("second start, lumivale-client -debug (before)", Of(times[1]), "ms");
    row("/bin/true + socket round trip", Of(floor), "ms");
    row("ratio Lumivale / floor (round by round)", Of(ratios[0]), "x");
    row("ratio lumivale-client / floor", Of(ratios[1]), "x");
    return 0;
}
