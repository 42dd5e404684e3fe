// Prints the program's version record and the folders it keeps its state in.
#include <iostream>

#include "core/command_line.h"
#include "core/log/logger.h"
#include "core/process.h"
#include "core/text.h"
#include "core/version.h"

// Exit code 0 means that the version and the folders were all found; a std::exception from one of
// the look-ups goes to standard error and gives 1. The logger is set up first because the log
// write at the end relies on its format and flushing.
int main(int argc, char** argv) {
    const core::command_line options(argc, argv);
    auto& logger = *core::log::logger::instance();
    logger.set_formatters(core::log::program_line_format(L"info ["));
    logger.auto_flush = true;
    // Attached before the version is logged, so that the log line reaches the debug output as
    // well.
    if (options.has(L"debug")) {
        core::log::attach_debug_output();
    }
    try {
        core::module_handle self;
        core::get_module_handle(self);
        const auto version = core::get_module_version_info(self);
        std::cout << "Lumivale " << core::format_version(version.product_version()) << "\n"
                  << "application data: " << core::wide_to_utf8(core::get_local_app_data_path())
                  << "\n"
                  << "pictures: "
                  << core::wide_to_utf8(core::get_special_folder_path(core::CSIDL_MYPICTURES))
                  << "\n"
                  << "temporary: " << core::wide_to_utf8(core::get_temp_directory()) << "\n";
        core::log::write(
            4, L"Application Version: '" +
                   core::utf8_to_wide(core::format_version(version.product_version())) + L"'");
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
