/*
 * Keeps the program's own values in memory and reads and writes them through a RegistryStore. Load
 * fills the four cached strings from the program key, adding defaults for missing ones and writing
 * these back; the getters return copies under lock_. SetRecentUser changes memory only, and
 * SaveRecentUser puts the value in the store. Exceptions of type core_exception from the store are
 * logged in the methods that call it and become false or an empty optional.
 */
#include "logic/store/app_registry.h"

#include "core/exceptions.h"
#include "core/log/logger.h"
#include "core/process.h"
#include "core/text.h"
#include "core/version.h"
#include "logic/store/app_folders.h"
#include "logic/store/registry_names.h"

namespace Logic {

namespace {

void LogStoreFailure(const core::core_exception& e) {
    core::log::write(2, L"AppRegistry: The settings store failed: " + core::utf8_to_wide(e.what()));
}

}  // namespace

AppRegistry::AppRegistry()
    : AppRegistry(std::make_shared<RegistryStore>(RegistryStore::GetDefaultPath())) {}

// The store must not be null, since Load uses it at once.
AppRegistry::AppRegistry(std::shared_ptr<RegistryStore> store) : store_(std::move(store)) {
    Load();
}

void AppRegistry::Load() {
    const std::optional<RegistryKey> key = OpenKey(Registry::ProgramKey);
    // Without the program key the cached strings stay as they are; CreateKey calls Load again once
    // it has made the key.
    if (!key) {
        return;
    }
    std::wstring path;
    ReadString(*key, Registry::PathValue, path);
    if (path.empty()) {
        path = Application::instance()->CurrentFolder;
        // Written back so that later starts read the same folder, whatever directory they are
        // started from. A failed write is only logged, and the value is still used in memory.
        WriteString(path, Registry::PathValue, *key);
    }
    std::wstring recent;
    ReadString(*key, Registry::RecentUserValue, recent);

    std::wstring special;
    std::wstring version;
    ReadString(*key, Registry::SpecialBuildValue, special);
    ReadString(*key, Registry::VersionValue, version);
    // The module's version information is fetched only if one of the two values is missing, and a
    // value already stored is not overwritten.
    if (special.empty() || version.empty()) {
        const core::file_version_info<char> info =
            core::get_module_version_info(core::module_handle{});
        if (special.empty()) {
            special = core::utf8_to_wide(info.special_build());
            WriteString(special, Registry::SpecialBuildValue, *key);
        }
        if (version.empty()) {
            version = core::utf8_to_wide(core::format_version(info.product_version()));
            WriteString(version, Registry::VersionValue, *key);
        }
    }

    // All store access is done by now, so the lock is held just for publishing the four values
    // together.
    std::lock_guard<std::mutex> guard(lock_);
    path_ = path;
    recentUser_ = recent;
    specialBuild_ = special;
    version_ = version;
}

std::wstring AppRegistry::GetPath() const {
    std::lock_guard<std::mutex> guard(lock_);
    return path_;
}

std::wstring AppRegistry::GetRecentUser() const {
    std::lock_guard<std::mutex> guard(lock_);
    return recentUser_;
}

std::wstring AppRegistry::GetSpecialBuild() const {
    std::lock_guard<std::mutex> guard(lock_);
    return specialBuild_;
}

std::wstring AppRegistry::GetVersion() const {
    std::lock_guard<std::mutex> guard(lock_);
    return version_;
}

// Asks the store first, so a value written there since Load is seen. A missing key, or a value
// that is empty, too long or not text, falls back to the account in memory; a failing store gives
// nullopt instead, so the caller can tell the two apart.
std::optional<std::wstring> AppRegistry::ReadRememberedAccount() const {
    try {
        if (store_->KeyExists(Registry::ProgramKey)) {
            const auto value = store_->QueryValue(Registry::ProgramKey, Registry::RecentUserValue);
            if (value && value->IsText() && !value->Text.empty() &&
                value->Text.size() <= MaxTextLength) {
                return value->Text;
            }
        }
    } catch (const core::core_exception& e) {
        LogStoreFailure(e);
        return std::nullopt;
    }
    return GetRecentUser();
}

void AppRegistry::SetRecentUser(const std::wstring& uid) {
    std::lock_guard<std::mutex> guard(lock_);
    if (recentUser_ != uid) {
        recentUser_ = uid;
    }
}

void AppRegistry::SaveRecentUser() {
    // The key is not created here: without it the account stays in memory only.
    const std::optional<RegistryKey> key = OpenKey(Registry::ProgramKey);
    if (key) {
        WriteString(GetRecentUser(), Registry::RecentUserValue, *key);
    }
}

// Gives nullopt both for a key that does not exist and for a store that fails; only the failure is
// logged.
std::optional<RegistryKey> AppRegistry::OpenKey(const std::wstring& name) const {
    try {
        if (store_->KeyExists(name)) {
            return RegistryKey(store_, name);
        }
    } catch (const core::core_exception& e) {
        LogStoreFailure(e);
    }
    return std::nullopt;
}

bool AppRegistry::CreateKey(const std::wstring& name) {
    try {
        // Has to be asked before the key is created, because afterwards it would exist in every
        // case.
        const bool first = name == Registry::ProgramKey && !store_->KeyExists(name);
        store_->CreateKey(name);
        if (first) {
            // A first start: the program key gets the program's own values (folder, build,
            // version), which the update check and the about pop-up read. A recent account
            // already chosen in memory stays.
            const std::wstring recent = GetRecentUser();
            // Load overwrites the recent account with what the new key holds, hence the copy taken
            // before it. Load also takes lock_ itself, so this method must not be holding it.
            Load();
            if (!recent.empty()) {
                SetRecentUser(recent);
            }
        }
        return true;
    } catch (const core::core_exception& e) {
        LogStoreFailure(e);
        return false;
    }
}

// Unlike OpenKey this creates a missing key. It goes straight to the store and not through
// CreateKey, so Load does not run.
std::optional<RegistryKey> AppRegistry::OpenSystemKey(const std::wstring& name) const {
    try {
        if (!store_->KeyExists(name)) {
            store_->CreateKey(name);
        }
        return RegistryKey(store_, name);
    } catch (const core::core_exception& e) {
        LogStoreFailure(e);
        return std::nullopt;
    }
}

bool AppRegistry::ReadWindowPlacement(const RegistryKey& key, WindowPlacement& placement) {
    try {
        const auto value = key.GetStore().QueryValue(key.GetName(), Registry::WindowPlacementValue);
        // The stored bytes must match the size of the placement exactly; otherwise the caller's
        // placement is left untouched.
        if (!value || value->Type != RegistryValueType::Binary ||
            value->Bytes.size() != placement.size()) {
            return false;
        }
        std::copy(value->Bytes.begin(), value->Bytes.end(), placement.begin());
        return true;
    } catch (const core::core_exception& e) {
        LogStoreFailure(e);
        return false;
    }
}

bool AppRegistry::WriteWindowPlacement(const WindowPlacement& placement, const RegistryKey& key) {
    try {
        key.GetStore().SetValue(key.GetName(), Registry::WindowPlacementValue,
                                RegistryValue::FromBytes(
                                    std::vector<std::uint8_t>(placement.begin(), placement.end())));
        return true;
    } catch (const core::core_exception& e) {
        LogStoreFailure(e);
        return false;
    }
}

// On false, text keeps what the caller put in it; Load relies on this and treats a string that is
// still empty as missing. A text of exactly MaxTextLength is still accepted.
bool AppRegistry::ReadString(const RegistryKey& key, const std::wstring& name, std::wstring& text) {
    try {
        const auto value = key.GetStore().QueryValue(key.GetName(), name);
        if (!value || !value->IsText() || value->Text.size() > MaxTextLength) {
            return false;
        }
        text = value->Text;
        return true;
    } catch (const core::core_exception& e) {
        LogStoreFailure(e);
        return false;
    }
}

// The text comes before the name here, the reverse of ReadString; both are wide strings, so the
// compiler does not notice a swap.
bool AppRegistry::WriteString(const std::wstring& text, const std::wstring& name,
                              const RegistryKey& key) {
    try {
        key.GetStore().SetValue(key.GetName(), name, RegistryValue::FromString(text));
        return true;
    } catch (const core::core_exception& e) {
        LogStoreFailure(e);
        return false;
    }
}

bool AppRegistry::ReadNumber(const RegistryKey& key, const std::wstring& name,
                             std::uint32_t& number) {
    try {
        const auto value = key.GetStore().QueryValue(key.GetName(), name);
        // A number stored as text is not converted but counts as absent, and the caller's number
        // stays unchanged.
        if (!value || value->Type != RegistryValueType::Dword) {
            return false;
        }
        number = value->Number;
        return true;
    } catch (const core::core_exception& e) {
        LogStoreFailure(e);
        return false;
    }
}

// A store failure is logged and returned as false, so the caller needs no handler for
// core_exception.
bool AppRegistry::WriteNumber(std::uint32_t number, const std::wstring& name,
                              const RegistryKey& key) {
    try {
        key.GetStore().SetValue(key.GetName(), name, RegistryValue::FromNumber(number));
        return true;
    } catch (const core::core_exception& e) {
        LogStoreFailure(e);
        return false;
    }
}

}  // namespace Logic
