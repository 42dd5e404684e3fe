// The program's own file: the running executable read from /proc/self/exe, and the path by which
// the user starts the program, which the start-up program hands on when it executes the client.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "core/exceptions.h"
#include "core/process.h"
#include "core/text.h"

namespace core {

namespace {

// Written once by adopt_program_path before other threads start; read-only afterwards.
std::string& adopted_program() {
    static std::string path;
    return path;
}

}  // namespace

void get_module_handle(module_handle& handle) {
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    handle.path = error ? std::string() : path.string();
}

std::string get_module_file_name(const module_handle& handle) {
    if (handle.path.empty()) {
        module_handle self;
        get_module_handle(self);
        if (self.path.empty()) {
            throw win32_exception("Cannot retreive the process module filename.",
                                  static_cast<std::uint32_t>(errno));
        }
        return self.path;
    }
    return handle.path;
}

std::wstring get_module_file_name_w(const module_handle& handle) {
    return utf8_to_wide(get_module_file_name(handle));
}

void adopt_program_path() {
    const char* value = std::getenv(program_path_variable);
    if (value == nullptr) {
        return;
    }
    // Only an absolute path to an executable file stands for the program; anything else leaves
    // the running executable as the program.
    const std::string path = value;
    struct stat info {};
    const bool program = !path.empty() && path.front() == '/' && ::stat(path.c_str(), &info) == 0 &&
                         S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
    adopted_program() = program ? path : std::string();
    ::unsetenv(program_path_variable);
}

std::wstring get_program_file_name_w() {
    const std::string& adopted = adopted_program();
    return adopted.empty() ? get_module_file_name_w(module_handle{}) : utf8_to_wide(adopted);
}

}  // namespace core
