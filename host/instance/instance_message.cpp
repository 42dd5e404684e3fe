/*
 * Sends one line to a listening Unix socket and, if asked, waits for one line back. Deliver
 * connects and writes; SendInstanceMessage closes the connection right after, while InstanceAsk
 * keeps it open for Wait to read the reply. Wait can be called repeatedly: bytes received so far
 * and the outcome stay in the object, and a time-out leaves the outcome at Waiting. AskInstance
 * wraps a single ask and wait.
 */
#include "host/instance/instance_message.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace Client {
namespace {

// One connection's socket descriptor (-1 before it is made), closed when the object goes. One
// thread; it fails in nothing.
struct Connection {
    int fd = -1;
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// Connects to the socket path and writes the message line; false when either fails.
bool Deliver(Connection& connection, const std::string& path, std::string_view message,
             int timeoutMs) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for the terminating zero, which the zeroed address supplies; a path
    // as long as sun_path is refused, not cut short.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    connection.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connection.fd < 0) {
        return false;
    }
    // The send time-out also bounds a connect that waits for room in the listener's backlog.
    timeval limit{};
    // Splits the milliseconds: 1500 becomes 1 s and 500000 us.
    limit.tv_sec = timeoutMs / 1000;
    limit.tv_usec = static_cast<suseconds_t>(timeoutMs % 1000) * 1000;
    ::setsockopt(connection.fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    int connected = -1;
    do {
        connected =
            ::connect(connection.fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (connected != 0 && errno == EINTR);
    std::string line(message);
    line += '\n';
    std::size_t written = 0;
    // A stream socket may take only part of the line, so sending resumes at the first unsent byte.
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the
    // process.
    while (connected == 0 && written < line.size()) {
        const ssize_t sent =
            ::send(connection.fd, line.data() + written, line.size() - written, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            break;
        }
        written += static_cast<std::size_t>(sent);
    }
    return connected == 0 && written == line.size();
}

}  // namespace

bool SendInstanceMessage(const std::string& path, std::string_view message, int timeoutMs) {
    Connection connection;
    return Deliver(connection, path, message, timeoutMs);
}

InstanceReply AskInstance(const std::string& path, std::string_view message,
                          std::string_view answer, int answerMs) {
    // At least 1 ms, because a send time-out of zero means no limit to the socket.
    InstanceAsk ask(path, message, answer, std::max(answerMs, 1));
    if (!ask.Sent()) {
        return InstanceReply::NotSent;
    }
    return ask.Wait(answerMs) == InstanceAsk::Outcome::Answered ? InstanceReply::Answered
                                                                : InstanceReply::Unanswered;
}

InstanceAsk::InstanceAsk(const std::string& path, std::string_view message, std::string_view answer,
                         int timeoutMs)
    : expected_(std::string(answer) + '\n') {
    Connection connection;
    sent_ = Deliver(connection, path, message, timeoutMs);
    // Takes the descriptor out of the local connection, whose destructor would close it before the
    // reply is read; from here on ~InstanceAsk closes it.
    fd_ = std::exchange(connection.fd, -1);
    if (!sent_) {
        // A failed send settles the outcome, so Wait returns at once without polling.
        outcome_ = Outcome::Failed;
    }
}

InstanceAsk::~InstanceAsk() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

InstanceAsk::Outcome InstanceAsk::Wait(int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The first line decides: it ends at its line feed, or once it is as long as the answer.
    while (outcome_ == Outcome::Waiting && got_.size() < expected_.size() &&
           got_.find('\n') == std::string::npos) {
        // Measured anew in each round, so interruptions and partial replies do not lengthen the
        // wait. Once the time is up, poll gets 0 and only takes what is already there.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{fd_, POLLIN, 0};
        const int ready =
            ::poll(&readable, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return outcome_;  // no answer within the time
        }
        char bytes[64];
        // Does not block even if poll reported data that is gone by now; EAGAIN leads back to poll
        // and its time limit.
        const ssize_t read = ::recv(fd_, bytes, sizeof bytes, MSG_DONTWAIT);
        if (read < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (read <= 0) {
            outcome_ = Outcome::Failed;  // closed, or reset by a listener that ended
            break;
        }
        got_.append(bytes, static_cast<std::size_t>(read));
    }
    if (outcome_ == Outcome::Waiting) {
        // Compares only the expected length, line feed included: for an answer "ok", the bytes
        // "ok\n" and whatever follows them match, while "okay\n" fails at the third byte.
        outcome_ =
            got_.compare(0, expected_.size(), expected_) == 0 ? Outcome::Answered : Outcome::Failed;
    }
    return outcome_;
}

}  // namespace Client
