// The command line on arbitrary text, as one text and as the system's argument vector.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "core/text.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* begin = reinterpret_cast<const char*>(data);
    const std::wstring text = core::utf8_to_wide(begin, begin + size);
    const core::command_line line(text.c_str());
    for (const auto& [name, value] : line.options()) {
        fuzz::Require(line.has(name), "every option is found by its name");
        fuzz::Require(line.value(name) == value, "every option gives its value");
    }

    // The bytes split at each zero byte are the arguments after the program name.
    std::vector<std::string> arguments = {"program"};
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    arguments.push_back(current);
    std::vector<const char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    argv.push_back(nullptr);
    const core::command_line split(static_cast<int>(arguments.size()), argv.data());
    static_cast<void>(split.options());
    return 0;
}
