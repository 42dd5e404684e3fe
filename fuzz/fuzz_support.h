#pragma once
// What every fuzz target shares: a broken promise ends the run as a crash that libFuzzer reports
// with its input, and a fresh private home so that nothing of the user's own is touched.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "tests/support/private_home.h"

namespace fuzz {

inline void Require(bool holds, const char* promise) {
    if (!holds) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}

// HOME and the XDG folders point into one temporary folder of the process, removed at exit.
inline std::filesystem::path PrivateHome() {
    return lumivale_test::PrivateHome("lumivale-fuzz");
}

}  // namespace fuzz
