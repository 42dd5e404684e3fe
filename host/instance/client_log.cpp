/*
 * Prepares the log before the command line is parsed, so that whatever is logged from then on has
 * the client's line format, and turns an unreadable argument into a message and a false result.
 */
#include "host/instance/client_log.h"

#include <cstdio>

#include "core/log/logger.h"
#include "core/text.h"
#include "core/version.h"

namespace Client {

core::command_line StartClientLog(int argc, const char* const* argv) {
    auto& logger = *core::log::logger::instance();
    logger.set_formatters(core::log::program_line_format(L"client ["));
    // Each line is written out at once, so the last ones survive a sudden end.
    logger.auto_flush = true;
    core::command_line options(argc, argv);
    if (options.has(L"debug")) {
        core::log::attach_debug_output();
        core::log_program_version();
    }
    return options;
}

bool ReadableCommandLine(const core::command_line& options) {
    const std::string& problem = options.invalid_argument();
    // An empty text means that every argument could be read.
    if (problem.empty()) {
        return true;
    }
    core::log::write(1, L"The command line cannot be read: " + core::utf8_to_wide(problem));
    std::fprintf(stderr, "Lumivale: %s Nothing was done.\n", problem.c_str());
    return false;
}

}  // namespace Client
