#pragma once
// A private home for the settings tests: HOME, XDG_CONFIG_HOME and XDG_DATA_HOME point into one
// fresh temporary folder of the process, set before any test touches a folder or a singleton,
// and removed at exit.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/support/private_home.h"

namespace lumivale_test {

inline const std::filesystem::path& TestHome() {
    return PrivateHome("lumivale-config");
}

inline std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline unsigned Mode(const std::filesystem::path& path) {
    return static_cast<unsigned>(std::filesystem::status(path).permissions()) & 0777U;
}

}  // namespace lumivale_test
