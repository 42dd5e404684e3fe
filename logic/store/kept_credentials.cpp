/*
 * Decides whether an account's credential may stay in its settings file, and clears those that may
 * not. Both functions spare the guest and the remembered account, but differ when the remembered
 * account cannot be read: the first falls back to the recent user, the second changes nothing.
 */
#include "logic/store/kept_credentials.h"

#include <exception>

#include "core/log/logger.h"
#include "core/text.h"
#include "logic/store/app_registry.h"
#include "logic/store/config_file.h"
#include "logic/store/guest_account.h"

namespace Logic {

bool KeepsCredential(const std::wstring& uid) {
    if (uid.empty()) {
        return false;
    }
    if (uid == GetGuestLogin()) {
        return true;
    }
    const auto& registry = AppRegistry::instance();
    const std::optional<std::wstring> remembered = registry->ReadRememberedAccount();
    // An engaged but empty value means that no account is remembered; it equals no uid here, since
    // empty ones were turned away above.
    return (remembered ? *remembered : registry->GetRecentUser()) == uid;
}

std::size_t ForgetStaleCredentials(std::size_t limit) {
    const std::optional<std::wstring> remembered = AppRegistry::instance()->ReadRememberedAccount();
    if (!remembered) {
        core::log::write(2,
                         L"ForgetStaleCredentials: the settings store cannot be read; the "
                         L"settings files are left as they are.");
        return 0;
    }
    std::size_t cleared = 0;
    for (const std::wstring& uid : ConfigSection::ListAccounts(limit)) {
        if (uid == *remembered || uid == GetGuestLogin()) {
            continue;
        }
        // Caught per account, so one file that fails does not keep the remaining ones from being
        // cleared.
        try {
            if (ConfigSection::ForgetCredential(uid)) {
                ++cleared;
                core::log::write(3,
                                 L"ForgetStaleCredentials: the credential of an account that "
                                 L"is not remembered was cleared.");
            }
        } catch (const std::exception& e) {
            core::log::write(1, L"ForgetStaleCredentials: " + core::utf8_to_wide(e.what()));
        }
    }
    return cleared;
}

}  // namespace Logic
