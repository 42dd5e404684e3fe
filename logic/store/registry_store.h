#pragma once
// The program's per-user settings store: keys named by paths ("Software\Lumivale"), each holding
// typed values (text, expandable text, binary, 32-bit number); key and value names compare
// without regard to ASCII letter case. Everything lives in one file (by default
// $XDG_CONFIG_HOME/lumivale/registry, mode 0600) shared by both programs: every call looks at the
// file under a shared flock on "<file>.lock" and parses it again only when it changed (another
// inode, size, modification or change time), so one program sees the other's writes; every
// change is a read-modify-write under the exclusive flock that replaces the file atomically, so
// concurrent writers lose nothing. The last parsed content is kept per object under its own
// mutex; safe from any thread. Failures (unreadable or damaged
// file, missing key, a name or text that UTF-8 cannot carry, failed write) throw
// core::invalid_operation_exception; a damaged file is never overwritten, and no line is written
// that the reader would refuse.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct stat;

namespace Logic {

enum class RegistryValueType : std::uint32_t {
    String = 1,        // text
    ExpandString = 2,  // text that may name environment variables
    Binary = 3,        // bytes
    Dword = 4,         // unsigned 32-bit number
};

// One typed value of the settings store.
struct RegistryValue {
    RegistryValueType Type = RegistryValueType::String;
    std::wstring Text;                // String and ExpandString
    std::vector<std::uint8_t> Bytes;  // Binary
    std::uint32_t Number = 0;         // Dword

    static RegistryValue FromString(std::wstring text,
                                    RegistryValueType type = RegistryValueType::String);
    static RegistryValue FromBytes(std::vector<std::uint8_t> bytes);
    static RegistryValue FromNumber(std::uint32_t number);
    bool IsText() const {
        return Type == RegistryValueType::String || Type == RegistryValueType::ExpandString;
    }
    bool operator==(const RegistryValue& other) const = default;
};

// The settings store's file, read and changed under flocks; any thread.
class RegistryStore {
public:
    explicit RegistryStore(std::filesystem::path file);

    // $XDG_CONFIG_HOME (or ~/.config) / "lumivale" / "registry".
    static std::filesystem::path GetDefaultPath();
    const std::filesystem::path& GetPath() const { return file_; }

    bool KeyExists(const std::wstring& key) const;
    // Creates the key when it does not exist yet.
    void CreateKey(const std::wstring& key);
    // The value, or nothing when the key or the value does not exist.
    std::optional<RegistryValue> QueryValue(const std::wstring& key,
                                            const std::wstring& name) const;
    // Writes the value into an existing key, replacing a value of that name.
    void SetValue(const std::wstring& key, const std::wstring& name, const RegistryValue& value);
    // Removes the value; false when it did not exist.
    bool DeleteValue(const std::wstring& key, const std::wstring& name);

    // The content as it is kept in memory between reading and writing the file.
    struct Key {
        std::wstring Name;
        std::map<std::wstring, std::pair<std::wstring, RegistryValue>> Values;  // by folded name
    };
    using Contents = std::map<std::wstring, Key>;  // by folded key name

    // The file's text for the content, and back; Parse throws on any damage.
    static std::string Format(const Contents& contents);
    static Contents Parse(const std::string& text);

private:
    // What identifies one version of the file on disk.
    struct Version {
        std::uint64_t Inode = 0;
        std::int64_t Size = -1;
        std::int64_t Modified = 0;  // nanoseconds
        std::int64_t Changed = 0;   // nanoseconds
        bool operator==(const Version& other) const = default;
    };
    static Version VersionOf(const struct stat& info);

    std::shared_ptr<const Contents> Read() const;
    // The file's content, parsed again only when the file changed; the caller holds the flock.
    std::shared_ptr<const Contents> Load() const;
    // Runs the change on the current content under the exclusive lock and writes the result when
    // the change returns true.
    void Change(const std::function<bool(Contents&)>& change);

    std::filesystem::path file_;
    std::filesystem::path lock_;
    mutable std::mutex cacheMutex_;
    mutable Version cachedVersion_;
    mutable std::shared_ptr<const Contents> cached_;
};

}  // namespace Logic
