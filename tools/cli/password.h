#pragma once
// Where the command-line program gets a password: the environment variable LUMIVALE_PASSWORD
// when it is set and not empty, otherwise the controlling terminal with echo turned off. The
// password is never taken from the arguments and never written anywhere. Runs on the main thread
// only. Throws core::invalid_operation_exception when neither source gives a password.
#include <string>

namespace lumivale::cli {

inline constexpr const char* kPasswordVariable = "LUMIVALE_PASSWORD";

// Why the password in the environment cannot be used ("The value of LUMIVALE_PASSWORD is not
// valid text (UTF-8)."); empty when the variable is unset, empty or valid text.
std::string PasswordVariableProblem();

// The password from the environment, else read from the terminal after the prompt. A password
// that is not valid text is refused (core::argument_exception) before it is hashed or sent.
std::wstring ReadPassword(const std::string& prompt);

}  // namespace lumivale::cli
