/*
 * Reads the version record of a program file and turns four-part version texts into numbers and
 * back. A file_version_info does its reading in the constructor: the section's NUL-separated
 * name=value entries go into a map and the fields are filled from it, so an object exists only
 * when the required entries were found and parsed. The record is handled in UTF-8, and narrow and
 * widen convert at the edges for the wide variant. The functions for the running program turn a
 * failed reading into an empty result or a log line.
 */
#include "core/version.h"

#include <algorithm>
#include <cwctype>
#include <map>
#include <stdexcept>
#include <vector>

#include "core/exceptions.h"
#include "core/log/logger.h"
#include "core/text.h"

namespace core {

namespace {

std::string narrow(const std::string& text) {
    return text;
}
std::string narrow(const std::wstring& text) {
    return wide_to_utf8(text);
}
// The target type is chosen by template argument, since overloads cannot differ in their return
// type alone.
template <class Char>
std::basic_string<Char> widen(const std::string& utf8);
template <>
std::string widen<char>(const std::string& utf8) {
    return utf8;
}
template <>
std::wstring widen<wchar_t>(const std::string& utf8) {
    return utf8_to_wide(utf8);
}

}  // namespace

version_numbers parse_version(const std::wstring& text) {
    if (text.empty()) {
        throw std::invalid_argument("The version string is empty.");
    }
    // Parts the text leaves out stay zero: "2.5" gives 2, 5, 0, 0.
    version_numbers numbers{};
    std::size_t index = 0;
    std::size_t start = 0;
    // Stops after four parts, so whatever follows the fourth separator is not examined.
    while (index < numbers.size() && start <= text.size()) {
        const std::size_t end = text.find_first_of(L".,", start);
        std::wstring part = text.substr(start, end == std::wstring::npos ? end : end - start);
        // A NUL ends its part, as it would end a C string; what follows it up to the next
        // separator is dropped.
        if (const auto zero = part.find(L'\0'); zero != std::wstring::npos) {
            part.resize(zero);
        }
        std::size_t first = 0;
        std::size_t last = part.size();
        while (first < last && std::iswspace(static_cast<wint_t>(part[first])) != 0) {
            ++first;
        }
        while (last > first && std::iswspace(static_cast<wint_t>(part[last - 1])) != 0) {
            --last;
        }
        part = part.substr(first, last - first);
        std::size_t used = 0;
        long long value = 0;
        try {
            // An empty part skips the conversion and is refused below.
            value = part.empty() ? -1 : std::stoll(part, &used, 10);
        } catch (const std::exception&) {
            used = 0;
        }
        // The whole part must have been used: "12a" stops after 2 of 3 characters and is refused.
        // Negative numbers within 32 bits pass.
        if (part.empty() || used != part.size() || value < INT32_MIN || value > INT32_MAX) {
            throw std::invalid_argument("Cannot parse the version string.");
        }
        numbers[index++] = static_cast<std::int32_t>(value);
        if (end == std::wstring::npos) {
            break;
        }
        // A run of separators counts as one, so "1,,2" gives 1, 2, 0, 0, and a trailing separator
        // adds no part. A leading one does fail, because the first part is then empty.
        start = text.find_first_not_of(L".,", end);
        if (start == std::wstring::npos) {
            break;
        }
    }
    return numbers;
}

version_numbers parse_version(const std::string& text) {
    if (text.empty()) {
        throw std::invalid_argument("The version string is empty.");
    }
    // Byte by byte: only ASCII digits, separators and blanks count, so a byte that is not ASCII
    // spoils its own part only (and a part after the fourth is never looked at).
    std::wstring wide(text.size(), L'\0');
    // U+FFFD is neither a digit nor a blank, so a part that contains it cannot parse.
    std::transform(text.begin(), text.end(), wide.begin(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x80U ? static_cast<wchar_t>(byte) : L'\uFFFD';
    });
    return parse_version(wide);
}

std::string format_version(const version_numbers& v) {
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
           std::to_string(v[3]);
}

template <class Char>
file_version_info<Char>::file_version_info(const string_type& path) : path_(path) {
    read();
}

template <class Char>
file_version_info<Char>::file_version_info(const module_handle& module)
    : path_(widen<Char>(get_module_file_name(module))) {
    read();
}

template <class Char>
void file_version_info<Char>::read() {
    const std::string path = narrow(path_);
    const std::string section = read_version_section(path);
    if (section.empty()) {
        throw core_exception("Cannot determine whether the file '" + path +
                             "' contains a version information.");
    }
    std::map<std::string, std::string> values;
    std::size_t pos = 0;
    while (pos < section.size()) {
        const std::size_t end = section.find('\0', pos);
        const std::string entry =
            section.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (const auto eq = entry.find('='); eq != std::string::npos) {
            // emplace keeps the first value when a name occurs twice. The split is at the first
            // equals sign, so a value may contain more of them; entries without one are skipped.
            values.emplace(entry.substr(0, eq), entry.substr(eq + 1));
        }
        if (end == std::string::npos) {
            break;
        }
        pos = end + 1;
    }
    // Looked up before the other values, because their error text quotes it.
    const auto translation = values.find("Translation");
    if (translation == values.end()) {
        throw core_exception("Cannot query the Translation value.");
    }
    // The record keeps the translation as its key text: language, then code page, in hexadecimal.
    const std::string& key = translation->second;
    const auto get = [&values, &key](const char* name) {
        const auto it = values.find(name);
        if (it == values.end()) {
            throw core_exception("Cannot query the '\\StringFileInfo\\" + key + "\\" + name +
                                 "' value from the file.");
        }
        return it->second;
    };
    // A value that is present but no version lets the std::invalid_argument of parse_version out
    // of the constructor.
    product_version_ = parse_version(get("ProductVersion"));
    file_version_ = parse_version(get("FileVersion"));
    company_name_ = widen<Char>(get("CompanyName"));
    internal_name_ = widen<Char>(get("InternalName"));
    special_build_ = widen<Char>(get("SpecialBuild"));
}

// The member definitions are in this source file, so other sources can link against these two
// character types only.
template class file_version_info<char>;
template class file_version_info<wchar_t>;

file_version_info<char> get_module_version_info(const module_handle& module) {
    return file_version_info<char>(module);
}

std::optional<version_numbers> program_version() noexcept {
    try {
        return get_module_version_info(module_handle{}).product_version();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void log_program_version() noexcept {
    try {
        const auto version = get_module_version_info(module_handle{});
        log::write(4, L"Application Version: '" +
                          utf8_to_wide(format_version(version.product_version())) + L"'");
    } catch (const std::exception& e) {
        log::write(1, L"Application Version: " + utf8_to_wide(e.what()));
    }
}

}  // namespace core
