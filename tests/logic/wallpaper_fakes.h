#pragma once
// Fake desktop programs for the wallpaper tests: each one, put first (and alone) on PATH, appends
// its name and arguments as one line to a log file and exits with the status given for it;
// "xfconf-query -l" also lists the properties given for it. The folder is removed with the
// object, and PATH is set back.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace lumivale_test {

class FakeDesktopPrograms {
public:
    explicit FakeDesktopPrograms(const std::filesystem::path& folder)
        : folder_(folder), log_(folder / "calls.log") {
        std::filesystem::create_directories(folder_ / "bin");
        const char* path = std::getenv("PATH");
        saved_path_ = path == nullptr ? "" : path;
        ::setenv("PATH", (folder_ / "bin").c_str(), 1);
    }
    ~FakeDesktopPrograms() {
        ::setenv("PATH", saved_path_.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    FakeDesktopPrograms(const FakeDesktopPrograms&) = delete;
    FakeDesktopPrograms& operator=(const FakeDesktopPrograms&) = delete;

    // A program that logs its call and exits with the status; `body` runs before the exit.
    void Add(const std::string& name, int status = 0, const std::string& body = {}) {
        const auto file = folder_ / "bin" / name;
        std::ofstream out(file);
        out << "#!/bin/sh\nprintf '%s' \"${0##*/}\" >> '" << log_.string()
            << "'\nfor a in \"$@\"; do printf ' %s' \"$a\" >> '" << log_.string()
            << "'; done\necho >> '" << log_.string() << "'\n"
            << body << "\nexit " << status << "\n";
        out.close();
        ::chmod(file.c_str(), 0755);
    }

    std::vector<std::string> Calls() const {
        std::vector<std::string> lines;
        std::ifstream in(log_);
        std::string line;
        while (std::getline(in, line)) {
            lines.push_back(line);
        }
        return lines;
    }
    void ClearCalls() const { std::filesystem::remove(log_); }

private:
    std::filesystem::path folder_;
    std::filesystem::path log_;
    std::string saved_path_;
};

}  // namespace lumivale_test
