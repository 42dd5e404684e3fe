/*
 * Switches the remembered account in the registry first and then brings up to two settings files
 * into line with it. The previous uid has to be read before the new one is stored, since it names
 * the file whose credential must go.
 */
#include "logic/account/context/remembered_account.h"

#include <exception>

#include "core/log/logger.h"
#include "core/text.h"
#include "logic/account/context/user_context.h"
#include "logic/store/app_registry.h"
#include "logic/store/config_file.h"
#include "logic/store/guest_account.h"

namespace Logic {

namespace {

// Wraps one file's write at a time, so a failure with the old account's file does not keep the
// session's file from being written.
template <class Write>
void Logged(Write write) {
    try {
        write();
    } catch (const std::exception& e) {
        core::log::write(1,
                         L"RememberAccount: a settings file does not follow the remembered "
                         L"account: " +
                             core::utf8_to_wide(e.what()));
    }
}

}  // namespace

void RememberAccount(const std::wstring& uid, const std::shared_ptr<UserContext>& signedIn) {
    const auto& registry = AppRegistry::instance();
    const std::optional<std::wstring> stored = registry->ReadRememberedAccount();
    const std::wstring before = stored ? *stored : registry->GetRecentUser();
    registry->SetRecentUser(uid);
    registry->SaveRecentUser();
    const std::wstring session = signedIn ? signedIn->GetUid() : std::wstring();
    // The session's own file is written whole below, under its context's lock.
    if (!before.empty() && before != uid && before != session && before != GetGuestLogin()) {
        Logged([&before] { ConfigSection::ForgetCredential(before); });
    }
    // Comes after the registry has the new uid, because that choice decides whether the session's
    // credential is written.
    if (!session.empty()) {
        Logged([&signedIn] { signedIn->SaveSettings(); });
    }
}

}  // namespace Logic
