/*
 * Reads a command line into a map of options and words the message for arguments that are not
 * UTF-8. Both constructors bring their input to one wide text, which parse cuts up with split
 * twice, first into options and then into name and value. The argc form works out its message from
 * the raw arguments before it converts them.
 */
#include "core/command_line.h"

#include <cctype>
#include <cstring>
#include <cwctype>
#include <stdexcept>
#include <vector>

#include "core/text.h"

namespace core {

namespace {

// A run of separators counts as one, but a separator at the start or end still gives an empty
// part: "-a -b" cut at "-/" gives "", "a " and "b". Even empty text gives one part, so parse can
// read parts[0].
std::vector<std::wstring> split(const std::wstring& text, const std::wstring& separators) {
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find_first_of(separators, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::wstring::npos) {
            break;
        }
        start = text.find_first_not_of(separators, end);
        if (start == std::wstring::npos) {
            parts.emplace_back();
            break;
        }
    }
    return parts;
}

std::wstring trim(const std::wstring& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && std::iswspace(static_cast<wint_t>(text[first])) != 0) {
        ++first;
    }
    while (last > first && std::iswspace(static_cast<wint_t>(text[last - 1])) != 0) {
        --last;
    }
    return text.substr(first, last - first);
}

}  // namespace

command_line::command_line(const wchar_t* text) : text_(text == nullptr ? L"" : text) {
    parse();
}

command_line::command_line(int argc, const char* const* argv)
    : invalid_(invalid_argument_text(argc, argv)) {
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            text_ += L' ';
        }
        text_ += utf8_to_wide(std::string(argv[i]));
    }
    parse();
}

// An absent option and one without a value both give an empty text; has() tells them apart.
std::wstring command_line::value(const std::wstring& name) const {
    const auto it = options_.find(name);
    return it == options_.end() ? std::wstring() : it->second;
}

const std::pair<const std::wstring, std::wstring>& command_line::first_option() const {
    if (options_.empty()) {
        throw std::out_of_range("Index is out of range.");
    }
    return *options_.begin();
}

const std::wstring& command_line::get_value(const std::wstring& name) const {
    const auto it = options_.find(name);
    if (it == options_.end()) {
        throw std::out_of_range("No key found in the command line.");
    }
    return it->second;
}

void command_line::parse() {
    if (text_.empty()) {
        return;
    }
    std::wstring rest = trim(text_);
    // A quoted program path at the front is dropped, so that a "-" or "/" inside it does not start
    // an option.
    if (!rest.empty() && rest.front() == L'"') {
        const std::size_t closing = rest.find(L'"', 1);
        if (closing != std::wstring::npos) {
            rest.erase(0, closing + 1);
        }
    }
    if (rest.empty()) {
        return;
    }
    for (const std::wstring& raw : split(rest, L"-/")) {
        if (raw.empty()) {
            continue;
        }
        // Trimmed before the second split, because "- v" leaves " v", which would give an empty
        // name with the value "v".
        const std::wstring token = trim(raw);
        if (token.empty()) {
            continue;  // blanks between separators name no option
        }
        // For "-timeout=30" the token is "timeout=30", which gives the name "timeout" and the
        // value "30".
        const std::vector<std::wstring> parts = split(token, L":= ");
        const std::wstring value = parts.size() > 1 ? parts[1] : std::wstring();
        options_.emplace(parts[0], value);
    }
}

int first_invalid_argument(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg != nullptr && !is_utf8(arg, arg + std::strlen(arg))) {
            return i;
        }
    }
    return 0;
}

std::string argument_name(int argc, const char* const* argv, int position) {
    const auto option_of = [](const std::string& arg) -> std::string {
        if (arg.size() < 2 || (arg.front() != '-' && arg.front() != '/')) {
            return {};
        }
        return arg.substr(0, arg.find_first_of(":="));
    };
    if (position >= 1 && position < argc && argv[position] != nullptr) {
        const std::string arg = argv[position];
        const std::string name = option_of(arg);
        // The name is shorter than the argument when a value is attached. It is checked by itself,
        // so that the message does not repeat bytes that are not valid text.
        if (!name.empty() && name.size() < arg.size() &&
            is_utf8(name.data(), name.data() + name.size())) {
            return "the value of " + name;
        }
        // The position must be above 1 because argv[0] is the program, and a path such as
        // /usr/bin/tool would pass for an option.
        if (name.empty() && position > 1 && argv[position - 1] != nullptr) {
            const std::string before = argv[position - 1];
            const std::string option = option_of(before);
            if (!option.empty() && option == before &&
                is_utf8(option.data(), option.data() + option.size())) {
                return "the value of " + option;
            }
        }
    }
    return "argument " + std::to_string(position);
}

std::string invalid_argument_text(int argc, const char* const* argv) {
    const int position = first_invalid_argument(argc, argv);
    if (position == 0) {
        return {};
    }
    return invalid_argument_text(argument_name(argc, argv, position));
}

std::string invalid_argument_text(std::string name) {
    if (!name.empty()) {
        // The cast is needed because toupper is undefined for most negative char values.
        name.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(name.front())));
    }
    return name + " is not valid text (UTF-8).";
}

}  // namespace core
