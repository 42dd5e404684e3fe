#pragma once
// Process and environment services: two scope guards that callers hold around work with
// components and images (they have nothing to set up, so they do nothing), the program's own
// module and the path the user starts it by, the special folders (XDG), the temporary folder,
// GUIDs, starting a child process and %VAR% expansion. Safe from any thread (the one state, the
// adopted program path, is written once at start-up); failures throw core exceptions with fixed
// texts.
#include <array>
#include <cstdint>
#include <string>

namespace core {

// Scope guard held around component work; nothing to set up here, so it does nothing.
class com_context {
public:
    com_context() = default;
    com_context(const com_context&) = delete;
    com_context& operator=(const com_context&) = delete;
};

// The program's executable, identified by its path.
struct module_handle {
    std::string path;  // UTF-8; empty until filled
};

void get_module_handle(module_handle& handle);
std::string get_module_file_name(const module_handle& handle);
std::wstring get_module_file_name_w(const module_handle& handle);

// The environment variable in which a start-up program that executes this one names itself.
inline constexpr char program_path_variable[] = "LUMIVALE_PROGRAM";
// When program_path_variable is set: takes the start-up program's path from it if it names an
// executable file by an absolute path (else the running executable is the program again), and
// removes the variable so that the programs this one starts do not inherit it. Called at the
// start of main, before other threads start.
void adopt_program_path();
// The path by which the user starts this program, which start at log-in and the screensaver's
// registration store: the adopted start-up program's, else the running executable's (throws as
// get_module_file_name does).
std::wstring get_program_file_name_w();

// Folder identifiers, as the callers name them.
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int CSIDL_MYPICTURES = 0x0027;
constexpr int CSIDL_SYSTEM = 0x0025;
constexpr int CSIDL_FLAG_CREATE = 0x8000;

// Local application data is $XDG_DATA_HOME (or ~/.local/share), pictures the XDG Pictures folder
// (or ~/Pictures); with CSIDL_FLAG_CREATE a missing folder is created.
std::wstring get_special_folder_path(int csidl);
std::wstring get_local_app_data_path();
std::wstring get_system_folder();

// $TMPDIR (or /tmp), always ending in "/".
std::wstring get_temp_directory();

// A 128-bit identifier in its four fields, as create_guid makes it.
struct guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};
};

guid create_guid();
std::wstring guid_to_string(const guid& value);

// Starts a program (or opens a document or URL with the desktop's handler) with blank-separated
// parameters, expanded first; returns 259 while the child runs, its exit code when it has ended,
// 0 without starting anything for an empty file.
std::uint32_t create_child_process(const std::wstring& file, const std::wstring& parameters,
                                   const std::wstring& folder);

// Replaces each %NAME% by the variable's value; an undefined reference stays as written.
std::wstring expand_environment_strings(const std::wstring& text);

}  // namespace core
