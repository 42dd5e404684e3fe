#pragma once
// The failure texts of the HTTP layer that more than one suite of this folder expects, spelt out
// here rather than taken from the layer, so that a changed text fails the suites.

namespace lumivale_test {

inline constexpr const char* kConnectionError =
    "Sending Request. The connection with the server has been reset or terminated, or an "
    "incompatible SSL protocol was encountered.";

inline constexpr const char* kUnverified =
    "The server's identity could not be verified: its certificate does not name this server, is "
    "not valid at this time, or is not signed by a trusted authority. Nothing was sent to it.";

}  // namespace lumivale_test
