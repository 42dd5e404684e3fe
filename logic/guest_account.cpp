/*
 * Supplies the guest account's login and password. The first call of either getter reads both from
 * the settings store, and later calls return references to the same strings, so a change in the
 * store is not seen until the program restarts.
 */
#include "logic/guest_account.h"

#include <mutex>

#include "core/exceptions.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "logic/private_file.h"
#include "logic/registry_names.h"
#include "logic/registry_store.h"

namespace Logic {

namespace {

struct GuestAccount {
    std::wstring Login = BuiltInGuestLogin;
    std::wstring Password = BuiltInGuestLogin;
};

// The stored text of a value, or the fallback when there is no usable one.
// A login must also serve as the name of its settings file.
std::wstring ReadSetting(const RegistryStore& store, const wchar_t* name,
                         const std::wstring& fallback, bool login) {
    // A failed read affects this value alone, so a stored login can end up paired with the
    // built-in password.
    try {
        const auto value = store.QueryValue(Registry::ProgramKey, name);
        if (value && value->IsText() && !value->Text.empty() &&
            (!login || IsSafePathElement(value->Text, L".config"))) {
            return value->Text;
        }
    } catch (const core::core_exception& e) {
        core::log::write(2, L"GuestAccount: Cannot read the guest account settings: " +
                                core::utf8_to_wide(e.what()));
    }
    return fallback;
}

const GuestAccount& Guest() {
    static GuestAccount guest;
    static std::once_flag once;
    // Concurrent first callers wait here until both strings are final. Catching core_exception
    // inside lets the call count as done, so a store that cannot be opened leaves the built-in
    // values in place and is not tried again.
    std::call_once(once, [] {
        try {
            const RegistryStore store(RegistryStore::GetDefaultPath());
            guest.Login = ReadSetting(store, Registry::GuestLoginValue, guest.Login, true);
            guest.Password =
                ReadSetting(store, Registry::GuestPasswordValue, guest.Password, false);
        } catch (const core::core_exception& e) {
            core::log::write(2, L"GuestAccount: Cannot open the settings store: " +
                                    core::utf8_to_wide(e.what()));
        }
    });
    return guest;
}

}  // namespace

const std::wstring& GetGuestLogin() {
    return Guest().Login;
}

const std::wstring& GetGuestPassword() {
    return Guest().Password;
}

}  // namespace Logic
