#include "host/instance/client_log.h"

#include "core/log/logger.h"
#include "core/version.h"

namespace Client {

core::command_line StartClientLog(int argc, const char* const* argv) {
    auto& logger = *core::log::logger::instance();
    logger.set_formatters(core::log::program_line_format(L"client ["));
    logger.auto_flush = true;
    core::command_line options(argc, argv);
    if (options.has(L"debug")) {
        core::log::attach_debug_output();
        core::log_program_version();
    }
    return options;
}

}  // namespace Client
