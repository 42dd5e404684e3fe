#pragma once
// A program's command line as a map from option name to value. Options begin with "-" or "/";
// name and value are separated by ":", "=" or blanks; the first value of a repeated name stays.
// Arguments that are not valid UTF-8 are not read as options: `invalid_argument` names the first
// of them, and a program refuses its whole command line then. Immutable after construction.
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
    // Why the arguments cannot be read (see core::invalid_argument_text); empty when they can.
    const std::string& invalid_argument() const { return invalid_; }

private:
    void parse();

    std::wstring text_;
    std::map<std::wstring, std::wstring> options_;
    std::string invalid_;
};

// The position (1 to argc - 1) of the first argument that is not valid UTF-8 text; 0 when all are.
int first_invalid_argument(int argc, const char* const* argv);
// How a message names the argument at that position, as the user wrote it: "the value of -name"
// for "-name:value", "-name=value" or the word after a lone "-name" (a leading "/" or "--" kept),
// else "argument N".
std::string argument_name(int argc, const char* const* argv, int position);
// "The value of -timeout is not valid text (UTF-8)." for the first argument that is not; empty
// when every argument is valid text.
std::string invalid_argument_text(int argc, const char* const* argv);
// The same sentence for an argument named by its program ("the argument TEXT").
std::string invalid_argument_text(std::string name);

}  // namespace core
