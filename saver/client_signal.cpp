/*
 * Sends one-line text messages to the client over its local socket, one for the saver's start and
 * one for its end. Both go through Signal, which finds the path, lets Connect reuse or open the
 * shared socket in Link, and then writes. The start leaves that socket open; the shutdown writes
 * on the same one when it is still connected and then drops it.
 */
#include "saver/client_signal.h"

#include <QLocalSocket>
#include <memory>

#include "host/instance_channel.h"
#include "host/instance/instance_guard.h"
#include "core/log/logger.h"

namespace Saver {
namespace {

// Bounds the connect and the write separately, so one signal can hold the caller for about two
// seconds at worst.
constexpr int TimeoutMs = 1000;

std::unique_ptr<QLocalSocket>& Link() {
    static std::unique_ptr<QLocalSocket> link;
    return link;
}

// The client's socket path; empty when the runtime folder cannot be made.
QString ClientSocket() {
    return QString::fromStdString(Client::InstanceGuard::SocketPath(Client::ClientInstanceName));
}

// Connects when not connected yet; false when no client listens.
bool Connect(const QString& path) {
    auto& link = Link();
    if (link && link->state() == QLocalSocket::ConnectedState) {
        return true;
    }
    // A socket that lost its connection is replaced here, not reconnected.
    link = std::make_unique<QLocalSocket>();
    link->connectToServer(path);
    if (!link->waitForConnected(TimeoutMs)) {
        link.reset();
        return false;
    }
    return true;
}

// Needs a successful Connect just before, since Link() may hold null. The newline ends the
// message.
void Send(const char* message) {
    Link()->write(QByteArray(message) + '\n');
    Link()->waitForBytesWritten(TimeoutMs);
}

bool Signal(const char* function, const char* message, const wchar_t* tag) {
    const QString path = ClientSocket();
    const std::wstring name(function, function + std::char_traits<char>::length(function));
    if (Client::InstanceGuard::RuntimeFolder().empty() || path.isEmpty()) {
        core::log::write(2, name + L": Unable to register a custom window message: '" +
                                QString::fromLatin1(message).toStdWString() + L"'.");
        return false;
    }
    if (!Connect(path)) {
        return true;  // no client runs
    }
    core::log::write(4, name + L": [" + tag + L"].");
    Send(message);
    return true;
}

}  // namespace

bool SignalSaverStartup() {
    return Signal("SignalSaverStartup", Client::RunScreenSaverMessage, L"STARTUP_SIGNAL");
}

bool SignalSaverShutdown() {
    const bool result =
        Signal("SignalSaverShutdown", Client::TermScreenSaverMessage, L"SHUTDOWN_SIGNAL");
    if (auto& link = Link()) {
        link->disconnectFromServer();
        link.reset();
    }
    return result;
}

}  // namespace Saver
