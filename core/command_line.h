#pragma once
// A program's command line as a map from option name to value. Options begin with "-" or "/";
// name and value are separated by ":", "=" or blanks; the first value of a repeated name stays.
// Immutable after construction.
#include <map>
#include <string>

namespace core {

class command_line {
public:
    explicit command_line(const wchar_t* text);
    // The arguments after the program name, joined by blanks (UTF-8, as the system passes them).
    command_line(int argc, const char* const* argv);

    bool has(const std::wstring& name) const { return options_.count(name) != 0; }
    std::wstring value(const std::wstring& name) const;
    const std::map<std::wstring, std::wstring>& options() const { return options_; }
    // The option with the smallest name; std::out_of_range "Index is out of range." when none.
    const std::pair<const std::wstring, std::wstring>& first_option() const;
    // The value of the option of exactly that name (case-sensitive); std::out_of_range "No key
    // found in the command line." when absent.
    const std::wstring& get_value(const std::wstring& name) const;
    const std::wstring& text() const { return text_; }

private:
    void parse();

    std::wstring text_;
    std::map<std::wstring, std::wstring> options_;
};

}  // namespace core
