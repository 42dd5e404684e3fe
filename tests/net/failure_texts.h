#pragma once
// The failure texts of the HTTP layer that more than one suite of this folder expects, spelt out
// here rather than taken from the layer, so that a changed text fails the suites.

namespace lumivale_test {

inline constexpr const char* kConnectionError =
    "Sending Request. The connection with the server has been reset or terminated, or an "
    "incompatible SSL protocol was encountered.";

}  // namespace lumivale_test
