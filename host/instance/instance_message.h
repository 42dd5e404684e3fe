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
// The client's instance name: its lock file and socket are named after it.
inline constexpr char ClientInstanceName[] = "Lumivale";

// Connects to the process listening at the socket path, writes the message and a line feed and
// closes; false when nobody listens there or the line cannot be written within the time-out
// (which bounds the connect and the write each).
bool SendInstanceMessage(const std::string& path, std::string_view message, int timeoutMs = 1000);

}  // namespace Client
