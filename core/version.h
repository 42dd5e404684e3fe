#pragma once
// The version record of a program file (ProductVersion, FileVersion, CompanyName, InternalName,
// SpecialBuild), written into every program by the build, with the parser and formatter of
// four-part version texts. Values are immutable; reading throws core::core_exception with the
// fixed texts, parsing throws std::invalid_argument.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/process.h"

namespace core {

using version_numbers = std::array<std::int32_t, 4>;

version_numbers parse_version(const std::string& text);
version_numbers parse_version(const std::wstring& text);
std::string format_version(const version_numbers& version);

template <class Char>
class file_version_info {
public:
    using string_type = std::basic_string<Char>;

    explicit file_version_info(const string_type& path);
    explicit file_version_info(const module_handle& module);

    const string_type& path() const { return path_; }
    const string_type& company_name() const { return company_name_; }
    const string_type& internal_name() const { return internal_name_; }
    const string_type& special_build() const { return special_build_; }
    const version_numbers& product_version() const { return product_version_; }
    const version_numbers& file_version() const { return file_version_; }

private:
    void read();

    string_type path_;
    string_type company_name_;
    string_type internal_name_;
    string_type special_build_;
    version_numbers product_version_{};
    version_numbers file_version_{};
};

file_version_info<char> get_module_version_info(const module_handle& module);

// The running program's own product version, from its version record; nothing when the record
// cannot be read. Never throws.
std::optional<version_numbers> program_version() noexcept;

// Logs the running program's product version ("Application Version: '1.0.0.1'") at severity 4;
// when its record cannot be read, the reason at severity 1. Never throws.
void log_program_version() noexcept;

// The raw record of a file: the bytes of its version section, or an empty text when it has none.
std::string read_version_section(const std::string& path);

}  // namespace core
