#include "host/instance_channel.h"

#include <QFile>
#include <QLocalSocket>
#include <memory>

#include "core/log/logger.h"

namespace Client {
namespace {

// The longest message line a connection may send (its messages are a few dozen bytes); a line
// longer than this, or this much without an end of line, drops the connection.
constexpr qint64 MaxMessageLineBytes = 4096;

}  // namespace

InstanceChannel::InstanceChannel(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &InstanceChannel::OnConnection);
}

InstanceChannel::~InstanceChannel() {
    server_.close();
}

bool InstanceChannel::Listen(const QString& path) {
    // A socket file left by a killed client is taken away first. With an access option set, Qt
    // also binds in a folder of its own and renames over the path, which replaces such a file
    // too; the removal keeps the rule independent of that.
    QLocalServer::removeServer(path);
    if (!server_.listen(path)) {
        core::log::write(
            1, L"InstanceChannel: cannot listen: " + server_.errorString().toStdWString());
        return false;
    }
    return true;
}

bool InstanceChannel::Send(const QString& path, const QString& message, int timeoutMs) {
    return SendInstanceMessage(QFile::encodeName(path).toStdString(), message.toStdString(),
                               timeoutMs);
}

void InstanceChannel::OnConnection() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        // A connection that announced a running screensaver holds it until it sends the stop
        // message or closes; a close without the stop (the screensaver was killed) stands for it.
        auto running = std::make_shared<bool>(false);
        // What the socket holds unread stays bounded too: it is read again once lines are taken.
        socket->setReadBufferSize(16 * MaxMessageLineBytes);
        auto readLines = [this, socket, running] {
            bool tooLong = false;
            while (socket->canReadLine()) {
                const QByteArray bytes = socket->readLine(MaxMessageLineBytes + 1);
                tooLong = !bytes.endsWith('\n');
                if (tooLong) {
                    break;
                }
                const QString line = QString::fromUtf8(bytes).trimmed();
                if (line == QLatin1String(ShowMessage) ||
                    line == QLatin1String(RunScreenSaverMessage) ||
                    line == QLatin1String(TermScreenSaverMessage)) {
                    *running = line == QLatin1String(RunScreenSaverMessage) ||
                               (*running && line == QLatin1String(ShowMessage));
                    handler_(line);
                    // The sender of "show" waits for this answer: the window is shown.
                    if (line == QLatin1String(ShowMessage) &&
                        socket->state() == QLocalSocket::ConnectedState) {
                        socket->write(QByteArray(ShownAnswer) + '\n');
                    }
                } else {
                    core::log::write(2, L"InstanceChannel: unknown message dropped.");
                }
            }
            if (socket->state() == QLocalSocket::ConnectedState &&
                (tooLong || socket->bytesAvailable() > MaxMessageLineBytes)) {
                core::log::write(2,
                                 L"InstanceChannel: a message line is too long; the "
                                 L"connection is dropped.");
                socket->abort();
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, readLines);
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, running, readLines] {
            readLines();
            if (*running) {
                *running = false;
                handler_(QLatin1String(TermScreenSaverMessage));
            }
            socket->deleteLater();
        });
        readLines();
    }
}

}  // namespace Client
