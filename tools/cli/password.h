#pragma once
// Where the command-line program gets a password: the environment variable LUMIVALE_PASSWORD
// when it is set and not empty, otherwise the controlling terminal with echo turned off. The
// password is never taken from the arguments and never written anywhere. Runs on the main thread
// only. Throws core::invalid_operation_exception when neither source gives a password.
#include <string>

namespace lumivale::cli {

inline constexpr const char* kPasswordVariable = "LUMIVALE_PASSWORD";

// The password from the environment, else read from the terminal after the prompt.
std::wstring ReadPassword(const std::string& prompt);

}  // namespace lumivale::cli
