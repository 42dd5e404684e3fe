#pragma once
// A private home for one test or fuzz process: HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and
// XDG_RUNTIME_DIR (0700) point into one fresh temporary folder, made on the first call, before any
// code touches a folder or a singleton, and removed when the process that made it exits (children
// it forks leave it alone). Header-only and free of the test framework, so the fuzz programs use it
// too. Throws std::runtime_error when the folder cannot be made.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace lumivale_test {

inline const std::filesystem::path& PrivateHome(const char* prefix = "lumivale-test") {
    static const std::filesystem::path home = [prefix] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("Cannot make the private home " + pattern);
        }
        const std::filesystem::path folder(pattern);
        const std::filesystem::path runtime = folder / "run";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        ::setenv("HOME", folder.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        static const std::string removed = folder.string();
        static const pid_t owner = ::getpid();
        std::atexit([] {
            if (::getpid() == owner) {
                std::error_code ignored;
                std::filesystem::remove_all(removed, ignored);
            }
        });
        return folder;
    }();
    return home;
}

}  // namespace lumivale_test
