#pragma once
// The program settings of both programs that live in the per-user settings store rather than in
// an account's settings file (program folder, recent account, build marker, version), and the
// work around them: start at log-in, making the screensaver program the screensaver and undoing
// that, reading the saved window placement. The constructor reads the store once; afterwards the
// four texts are guarded by a mutex, so any thread may read them while the user-interface thread
// sets the recent account. Store failures never throw: they give false, -1 or an empty text and
// a log line; only the constructor throws, when it needs the program's version record and cannot
// read it.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/singleton.h"
#include "logic/store/registry_store.h"

namespace Logic {

// An open key of the settings store: the store and the key's name.
class RegistryKey {
public:
    RegistryKey(std::shared_ptr<RegistryStore> store, std::wstring name)
        : store_(std::move(store)), name_(std::move(name)) {}
    RegistryStore& GetStore() const { return *store_; }
    const std::wstring& GetName() const { return name_; }

private:
    std::shared_ptr<RegistryStore> store_;
    std::wstring name_;
};

// Both programs' settings in the settings store; its texts under a mutex, any thread.
class AppRegistry : public core::singleton<AppRegistry> {
public:
    static constexpr std::size_t WindowPlacementSize = 44;
    using WindowPlacement = std::array<std::uint8_t, WindowPlacementSize>;

    // Over the user's settings store (RegistryStore::GetDefaultPath).
    AppRegistry();
    // Over the given store.
    explicit AppRegistry(std::shared_ptr<RegistryStore> store);

    std::wstring GetPath() const;
    std::wstring GetRecentUser() const;
    std::wstring GetSpecialBuild() const;
    std::wstring GetVersion() const;
    // The remembered account as the store holds it at this moment (another program may have
    // changed it since this one read it), or this program's own when the store holds none;
    // nothing when the store cannot be read.
    std::optional<std::wstring> ReadRememberedAccount() const;
    // Replaces the recent account in memory; SaveRecentUser writes it.
    void SetRecentUser(const std::wstring& uid);
    void SaveRecentUser();

    // On: the run value (program path and " -tray") and the desktop's autostart entry; off:
    // removes both. True when every write or removal succeeded.
    bool SetAutoStart(bool on);
    // True when the run value exists as a non-empty text.
    bool IsAutoStart() const;

    // What DoRegisterSaver does with an idle time the daemon's settings file already holds.
    enum class SaverTimeout { KeepExisting, Replace };

    // True when the stored screensaver is the product's and the daemon's settings file lists it.
    bool IsSaverRegistered() const;
    // Lists the product's screensaver in the daemon's settings file (~/.xscreensaver) and then
    // stores it as the screensaver with the idle time: the given minutes, or with KeepExisting the
    // file's own idle time when it has one. 0, or -1 when the file is absent or has no programs
    // list, or a write failed (nothing is then changed).
    int DoRegisterSaver(int minutes, SaverTimeout timeout = SaverTimeout::KeepExisting);
    // Takes the product's entry out of the daemon's settings file, then puts the previous
    // screensaver back when the stored one is the product's; 0 or -1.
    int DoUnregisterSaver();
    void SavePreviousSaver();
    std::wstring LoadPreviousSaver() const;

    // An existing key, or nothing (logged) when it is absent or the store cannot be read.
    std::optional<RegistryKey> OpenKey(const std::wstring& name) const;
    // Creates a key (the client's window code creates the program key at start-up). Creating the
    // program key fills it with the program's values, as the constructor does for an existing one.
    bool CreateKey(const std::wstring& name);

    static bool ReadWindowPlacement(const RegistryKey& key, WindowPlacement& placement);
    static bool WriteWindowPlacement(const WindowPlacement& placement, const RegistryKey& key);
    // A text value of at most MaxTextLength characters; false (text unchanged) when absent, of
    // another type, longer, or unreadable.
    static bool ReadString(const RegistryKey& key, const std::wstring& name, std::wstring& text);
    static bool WriteString(const std::wstring& text, const std::wstring& name,
                            const RegistryKey& key);
    static bool ReadNumber(const RegistryKey& key, const std::wstring& name, std::uint32_t& number);
    static bool WriteNumber(std::uint32_t number, const std::wstring& name, const RegistryKey& key);

    // The screensaver program "saver": the one beside the running program, else the build's.
    static std::wstring GetSaverFilePath();
    // True when the path is exactly GetSaverFilePath.
    static bool IsOwnSaver(const std::wstring& path);

    const std::shared_ptr<RegistryStore>& GetStore() const { return store_; }

    static constexpr std::size_t MaxTextLength = 4095;

private:
    void Load();
    // The run and desktop keys are made in the store on first use.
    std::optional<RegistryKey> OpenSystemKey(const std::wstring& name) const;
    // The stored values of a registration: the previous screensaver, the product's and the idle
    // time; 0 or -1.
    int StoreSaver(const std::wstring& saver, int seconds);
    // Puts the previous screensaver back when the stored one is the product's; 0 or -1.
    int RestorePreviousSaver();
    // Keeps the daemon's "mode:" and "selected:" of the settings text for the way back.
    void SavePreviousChoice(const std::string& text);
    // The text with the kept choice back (a line that was not there is taken out).
    std::string RestorePreviousChoice(const std::string& text) const;

    std::shared_ptr<RegistryStore> store_;
    mutable std::mutex lock_;
    std::wstring path_;
    std::wstring recentUser_;
    std::wstring specialBuild_;
    std::wstring version_;
};

}  // namespace Logic
