#pragma once
// Runs the lumivale-cli program as a child process for the tool tests (see ChildProcess), with
// LUMIVALE_PASSWORD set to the given text besides the given variables.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace lumivale::test {

using CliRun = ChildRun;

class CliChild : public ChildProcess {
public:
    CliChild(const std::vector<std::string>& args, const std::string& password,
             const std::filesystem::path& folder, const Environment& extra = {})
        : ChildProcess(LUMIVALE_CLI_BINARY, args, folder, WithPassword(extra, password)) {}

private:
    static Environment WithPassword(Environment variables, const std::string& password) {
        variables["LUMIVALE_PASSWORD"] = password;
        return variables;
    }
};

}  // namespace lumivale::test
