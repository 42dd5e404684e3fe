/*
 * Takes the password from the environment when it is there and otherwise asks on the controlling
 * terminal, so redirected standard input or output does not get in the way. ReadPassword keeps a
 * Terminal on its stack: construction turns echo off, and destruction puts the old mode back on
 * return and on a throw alike. Text from either source must pass the UTF-8 check before it is
 * widened.
 */
#include "tools/cli/password.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/command_line.h"
#include "core/exceptions.h"
#include "core/text.h"

namespace lumivale::cli {

namespace {

// The terminal's file descriptor, closed and its echo restored when the reader goes.
class Terminal {
public:
    Terminal() : fd_(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        if (fd_ >= 0 && ::tcgetattr(fd_, &saved_) == 0) {
            termios quiet = saved_;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            quiet.c_lflag |= ECHONL;
            // TCSAFLUSH drops input typed before echo went off. The flag is set only if the change
            // succeeded, so it marks the terminal as usable and tells the destructor there is a
            // mode to restore.
            restore_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
        }
    }
    // The mode must be restored before the close, while the descriptor is still valid.
    ~Terminal() {
        if (restore_) {
            ::tcsetattr(fd_, TCSAFLUSH, &saved_);
        }
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would restore and close the same descriptor a second time.
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool usable() const { return restore_; }

    void write_text(const std::string& text) const {
        std::size_t done = 0;
        // A write may take only part of the text: if 4 of 10 bytes go out, the next call starts at
        // offset 4 with 6 left.
        while (done < text.size()) {
            const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
            if (n <= 0) {
                return;
            }
            done += static_cast<std::size_t>(n);
        }
    }

    // One line without its end; false when the terminal closed before any end of line.
    bool read_line(std::string& line) const {
        line.clear();
        char c = 0;
        while (true) {
            const ssize_t n = ::read(fd_, &c, 1);
            if (n <= 0) {
                return !line.empty();
            }
            if (c == '\n' || c == '\r') {
                return true;
            }
            line.push_back(c);
        }
    }

private:
    int fd_;
    termios saved_{};
    bool restore_ = false;
};

}  // namespace

std::string PasswordVariableProblem() {
    const char* value = std::getenv(kPasswordVariable);
    if (value == nullptr || core::is_utf8(value, value + std::strlen(value))) {
        return {};
    }
    return core::invalid_argument_text(std::string("the value of ") + kPasswordVariable);
}

std::wstring ReadPassword(const std::string& prompt) {
    if (const char* value = std::getenv(kPasswordVariable); value != nullptr && *value != '\0') {
        if (const std::string problem = PasswordVariableProblem(); !problem.empty()) {
            throw core::argument_exception(problem);
        }
        return core::utf8_to_wide(std::string(value));
    }
    Terminal terminal;
    if (!terminal.usable()) {
        throw core::invalid_operation_exception(std::string("No password: set ") +
                                                kPasswordVariable + " or run on a terminal.");
    }
    terminal.write_text(prompt);
    std::string line;
    // Pressing Enter at once makes read_line return true with an empty line, so the emptiness test
    // catches that case.
    if (!terminal.read_line(line) || line.empty()) {
        throw core::invalid_operation_exception("No password was entered.");
    }
    if (!core::is_utf8(line.data(), line.data() + line.size())) {
        throw core::argument_exception(core::invalid_argument_text("the password entered"));
    }
    return core::utf8_to_wide(line);
}

}  // namespace lumivale::cli
