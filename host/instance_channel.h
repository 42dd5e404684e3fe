#pragma once
// The running client's mailbox for other processes of the same user: a local socket beside the
// instance lock. A second client sends "show" on a connection of its own and gets "shown" back
// once the handler has run; the screensaver keeps
// one connection open for its life and sends its start and stop messages on it; when that
// connection closes after a start without a stop, the handler gets the stop message. Unknown
// lines are logged and dropped; a line longer than a few KiB (or that much without an end of line)
// drops its connection. Listen removes a stale socket file, which the caller may do only while it
// holds the instance lock.
// User-interface thread (the server's signals arrive there); Send may run in any process.
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>

#include "host/instance/instance_message.h"

namespace Client {

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QString& message)>;

    explicit InstanceChannel(Handler handler, QObject* parent = nullptr);
    ~InstanceChannel() override;

    // Starts listening at the socket path (a left-over socket file is removed first).
    bool Listen(const QString& path);
    // Sends one message to the process listening at the path (SendInstanceMessage); false when
    // nobody listens or the message cannot be written within the time-out.
    static bool Send(const QString& path, const QString& message, int timeoutMs = 1000);

private:
    void OnConnection();

    Handler handler_;
    QLocalServer server_;
};

}  // namespace Client
