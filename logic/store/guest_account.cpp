/*
 * Supplies the guest login and password, each looked up in the settings store with the built-in
 * text as its fallback. The two getters share one account object, filled on the first call to
 * either and unchanged afterwards, so the references they return stay valid for later callers.
 */
#include "logic/store/guest_account.h"

#include <mutex>

#include "core/exceptions.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "logic/store/private_file.h"
#include "logic/store/registry_names.h"
#include "logic/store/registry_store.h"

namespace Logic {

namespace {

// A login must also serve as the name of its settings file.
std::wstring ReadSetting(const RegistryStore& store, const wchar_t* name,
                         const std::wstring& fallback, bool login) {
    try {
        const auto value = store.QueryValue(Registry::ProgramKey, name);
        // An empty or non-text value counts as absent. The suffix is checked along with the login
        // because its length counts towards the file name's limit.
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

const GuestAccount& ProcessGuest() {
    static GuestAccount guest;
    static std::once_flag once;
    // The exception is caught inside the lambda, so call_once counts the run as done: a store that
    // failed to open is not tried again, and the built-in values stay.
    std::call_once(once, [] {
        try {
            guest = ReadGuestAccount(RegistryStore(RegistryStore::GetDefaultPath()));
        } catch (const core::core_exception& e) {
            core::log::write(2, L"GuestAccount: Cannot open the settings store: " +
                                    core::utf8_to_wide(e.what()));
        }
    });
    return guest;
}

}  // namespace

GuestAccount ReadGuestAccount(const RegistryStore& store) {
    GuestAccount guest;
    // guest.Login still holds its default here, which makes it the fallback.
    guest.Login = ReadSetting(store, Registry::GuestLoginValue, guest.Login, true);
    guest.Password = ReadSetting(store, Registry::GuestPasswordValue, guest.Password, false);
    return guest;
}

const std::wstring& GetGuestLogin() {
    return ProcessGuest().Login;
}

const std::wstring& GetGuestPassword() {
    return ProcessGuest().Password;
}

}  // namespace Logic
