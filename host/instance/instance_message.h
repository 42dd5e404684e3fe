#pragma once
// The running client's channel as seen from outside the process: the names of its messages, the
// client's instance name, and the sending of one message as a UTF-8 line over the local socket
// with plain POSIX calls (no event loop, no Qt), which the start-up program and the Qt channel
// both use. Any thread, any process; failures are returned, never thrown.
#include <string>
#include <string_view>

namespace Client {

// The messages of the channel.
inline constexpr char ShowMessage[] = "show";
inline constexpr char RunScreenSaverMessage[] = "MSG_Lumivale_Run_ScreenSaver";
inline constexpr char TermScreenSaverMessage[] = "MSG_Lumivale_Term_ScreenSaver";
// The running client's answer to "show", written back on the same connection once its window is
// shown.
inline constexpr char ShownAnswer[] = "shown";
// The client's instance name: its lock file and socket are named after it.
inline constexpr char ClientInstanceName[] = "Lumivale";

// Connects to the process listening at the socket path, writes the message and a line feed and
// closes; false when nobody listens there or the line cannot be written within the time-out
// (which bounds the connect and the write each).
bool SendInstanceMessage(const std::string& path, std::string_view message, int timeoutMs = 1000);

// How a message that expects an answer went.
enum class InstanceReply {
    NotSent,     // nobody listens at the path, or the line could not be written
    Unanswered,  // written, but the connection closed or the time ran out before the answer
    Answered,    // the listener wrote the answer line back
};

// Sends the message as SendInstanceMessage does, then waits up to answerMs for the listener to
// write `answer` and a line feed back on the same connection; any other first line counts as no
// answer.
InstanceReply AskInstance(const std::string& path, std::string_view message,
                          std::string_view answer, int answerMs);

// One message sent whose answer is waited for in several waits, so that the asker can look at
// other things in between (whether the listener's process still runs). Owns its connection,
// closed when it goes. One thread; failures are returned, never thrown.
class InstanceAsk {
public:
    // Connects and writes the message line as SendInstanceMessage does.
    InstanceAsk(const std::string& path, std::string_view message, std::string_view answer,
                int timeoutMs);
    InstanceAsk(const InstanceAsk&) = delete;
    InstanceAsk& operator=(const InstanceAsk&) = delete;
    ~InstanceAsk();

    // False when nobody listens at the path or the line could not be written.
    bool Sent() const { return sent_; }
    enum class Outcome {
        Waiting,   // no answer yet; it may still come
        Answered,  // the answer came
        Failed,    // not sent, or the connection closed or another line came: none will come
    };
    // Waits up to ms (0: only looks) for the answer.
    Outcome Wait(int ms);

private:
    int fd_ = -1;
    bool sent_ = false;
    Outcome outcome_ = Outcome::Waiting;
    std::string expected_;
    std::string got_;
};

}  // namespace Client
