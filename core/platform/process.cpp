// Linux forms of the process and environment services: XDG folders, $TMPDIR, OpenSSL's random
// generator for GUIDs, posix_spawn (xdg-open for documents and URLs) and %VAR% expansion.
#include <openssl/rand.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "core/exceptions.h"
#include "core/process.h"
#include "core/text.h"

extern char** environ;

namespace core {

namespace {

// An unset variable and an empty one look the same to callers, which then use their defaults.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::filesystem::path home() {
    std::string h = env("HOME");
    if (h.empty()) {
        throw core_exception("Cannot to get a system-wide directory.");
    }
    return h;
}

// XDG_PICTURES_DIR from ~/.config/user-dirs.dirs, with $HOME expanded; empty when not set.
std::filesystem::path xdg_pictures() {
    std::string config = env("XDG_CONFIG_HOME");
    const std::filesystem::path dirs =
        (config.empty() ? home() / ".config" : std::filesystem::path(config)) / "user-dirs.dirs";
    std::ifstream in(dirs);
    std::string line;
    const std::string key = "XDG_PICTURES_DIR=";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0) {
            continue;
        }
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        // With HOME=/home/u, the entry "$HOME/Photos" loses its quotes above, then its first five
        // characters, and becomes /home/u/Photos. A result that is not absolute is ignored and the
        // search goes on with the next line.
        if (value.rfind("$HOME", 0) == 0) {
            value = home().string() + value.substr(5);
        }
        if (!value.empty() && value.front() == '/') {
            return value;
        }
    }
    return {};
}

// Mode 0700 is set on the last folder when it is created here. A folder that already exists keeps
// its mode, and newly made parents get the default one.
void create_folder(const std::filesystem::path& folder) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) {
        return;
    }
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw core_exception("Cannot to get a system-wide directory.");
    }
    ::chmod(folder.c_str(), 0700);
}

// Guards children, the pids of started programs that had not ended when create_child_process
// returned.
std::mutex children_lock;
std::vector<pid_t> children;

// Collects children that have ended since the last call, so none stays a zombie.
void reap_children() {
    std::lock_guard<std::mutex> guard(children_lock);
    std::erase_if(children, [](pid_t pid) {
        int status = 0;
        // waitpid gives 0 while the child runs, which keeps it in the list. Its pid (now
        // collected) or -1 (nothing left to wait for) removes it.
        return ::waitpid(pid, &status, WNOHANG) != 0;
    });
}

// Splits at spaces and tabs outside double quotes and drops the quotes. The flag has records that
// a part was begun, so "" yields an empty argument while repeated blanks yield none: -t "a b" ""
// gives three parts, the last one empty. A quote left open runs to the end of the text, and a
// backslash is an ordinary character.
std::vector<std::string> split_parameters(const std::string& text) {
    std::vector<std::string> parts;
    std::string current;
    bool quoted = false;
    bool has = false;
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
            has = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (has) {
                parts.push_back(current);
            }
            current.clear();
            has = false;
        } else {
            current += c;
            has = true;
        }
    }
    if (has) {
        parts.push_back(current);
    }
    return parts;
}

// URLs, documents and folders open with the desktop's handler; anything else is run itself.
bool needs_opener(const std::string& file) {
    if (file.find("://") != std::string::npos) {
        return true;
    }
    std::error_code error;
    // Folders usually carry the execute bit as well, hence the separate directory test. A name
    // that does not exist here counts as a program, which posix_spawnp may still find through
    // PATH.
    return std::filesystem::exists(file, error) &&
           (::access(file.c_str(), X_OK) != 0 || std::filesystem::is_directory(file, error));
}

}  // namespace

std::wstring get_special_folder_path(int csidl) {
    const bool create = (csidl & CSIDL_FLAG_CREATE) != 0;
    std::filesystem::path folder;
    // The create flag is masked off so that the cases match with or without it. Without the flag,
    // the returned folder may not exist.
    switch (csidl & ~CSIDL_FLAG_CREATE) {
        case CSIDL_LOCAL_APPDATA: {
            const std::string data = env("XDG_DATA_HOME");
            folder = data.empty() ? home() / ".local" / "share" : std::filesystem::path(data);
            break;
        }
        case CSIDL_MYPICTURES: {
            folder = xdg_pictures();
            if (folder.empty()) {
                folder = home() / "Pictures";
            }
            break;
        }
        case CSIDL_SYSTEM:
            folder = "/usr/bin";
            break;
        default:
            throw core_exception("Cannot to get a system-wide directory.");
    }
    if (create) {
        create_folder(folder);
    }
    return from_path(folder);
}

std::wstring get_local_app_data_path() {
    return get_special_folder_path(CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE);
}

std::wstring get_system_folder() {
    return get_special_folder_path(CSIDL_SYSTEM);
}

std::wstring get_temp_directory() {
    std::string folder = env("TMPDIR");
    if (folder.empty()) {
        folder = "/tmp";
    }
    // The result ends in a slash, so a file name can be appended directly.
    if (folder.back() != '/') {
        folder += '/';
    }
    return utf8_to_wide(folder);
}

guid create_guid() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw core_exception("Cannot create a new GUID.");
    }
    // Each mask keeps the random low bits and replaces the high ones: 0xAB in byte 6 becomes 0x4B,
    // and 0xFF in byte 8 becomes 0xBF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0FU) | 0x40U);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3FU) | 0x80U);  // RFC 4122 variant
    guid value;
    value.data1 = (std::uint32_t{bytes[0]} << 24U) | (std::uint32_t{bytes[1]} << 16U) |
                  (std::uint32_t{bytes[2]} << 8U) | bytes[3];
    value.data2 = static_cast<std::uint16_t>((bytes[4] << 8U) | bytes[5]);
    value.data3 = static_cast<std::uint16_t>((bytes[6] << 8U) | bytes[7]);
    std::copy(bytes.begin() + 8, bytes.end(), value.data4.begin());
    return value;
}

std::wstring guid_to_string(const guid& value) {
    // Room for 32 hex digits, 4 hyphens and the closing NUL.
    char text[37];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  value.data1, value.data2, value.data3, value.data4[0], value.data4[1],
                  value.data4[2], value.data4[3], value.data4[4], value.data4[5], value.data4[6],
                  value.data4[7]);
    return utf8_to_wide(std::string(text));
}

// Starts a program without waiting for it. The result is 0 for an empty file name, the exit code
// if the child has already ended, and 259 while it still runs; an exit code has 8 bits, so it
// cannot be mistaken for 259. A failed start throws with the error number from posix_spawnp.
std::uint32_t create_child_process(const std::wstring& file, const std::wstring& parameters,
                                   const std::wstring& folder) {
    if (file.empty()) {
        return 0;
    }
    reap_children();
    std::vector<std::string> args;
    const std::string target = wide_to_utf8(file);
    if (needs_opener(target)) {
        args.emplace_back("xdg-open");
    }
    args.push_back(target);
    // Expansion comes before splitting, so a value containing a space becomes two arguments unless
    // the reference stands in quotes.
    for (auto& part : split_parameters(wide_to_utf8(expand_environment_strings(parameters)))) {
        args.push_back(std::move(part));
    }
    std::vector<char*> argv;
    // argv points into the strings of args, which must therefore stay unchanged until the spawn
    // call returns.
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string dir = wide_to_utf8(folder);
    if (!dir.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    }
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        throw win32_exception("Cannot create a child process.", static_cast<std::uint32_t>(error));
    }
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
        return WIFEXITED(status) ? static_cast<std::uint32_t>(WEXITSTATUS(status)) : 0xC0000008U;
    }
    // The child is still running, so its pid is kept for a later call to reap_children.
    std::lock_guard<std::mutex> guard(children_lock);
    children.push_back(pid);
    return 259;
}

// Replaces each %NAME% that is set in the environment and leaves unknown names and a lone % as
// they are. Inserted values are not expanded again.
std::wstring expand_environment_strings(const std::wstring& text) {
    std::wstring result;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find(L'%', i);
        if (open == std::wstring::npos) {
            result.append(text, i);
            break;
        }
        const std::size_t close = text.find(L'%', open + 1);
        if (close == std::wstring::npos) {
            result.append(text, i);
            break;
        }
        result.append(text, i, open - i);
        const std::wstring name = text.substr(open + 1, close - open - 1);
        const char* value = name.empty() ? nullptr : std::getenv(wide_to_utf8(name).c_str());
        if (value != nullptr) {
            result += utf8_to_wide(std::string(value));
            i = close + 1;
        } else {
            // With A=1 and B unset, "%B%A%" first yields "%B" and resumes at the second %, which
            // then opens %A%, so the result is "%B1". Resuming after that % would leave A
            // unexpanded.
            result += L'%';
            result += name;
            i = close;  // the closing % may open the next reference
        }
    }
    return result;
}

}  // namespace core
