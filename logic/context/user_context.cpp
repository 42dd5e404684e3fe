/*
 * Reads the login, password and token from the settings record anew on each call, so nothing is
 * cached here.
 */
#include "logic/context/user_context.h"

#include "logic/context/record_cache_provider.h"

namespace Logic {

UserContext::UserContext(std::weak_ptr<IRecordCacheProvider> provider,
                         std::shared_ptr<ConfigSection> settings)
    : Provider(std::move(provider)), Settings(std::move(settings)) {}

UserContext::~UserContext() {
    // Locking keeps the provider alive during the call, which passes this object's raw address; an
    // expired provider is skipped.
    if (auto provider = Provider.lock()) {
        provider->Unsubscribe(this);
    }
}

std::wstring UserContext::GetUid() const {
    return Settings && Settings->User ? Settings->User->GetUid() : std::wstring();
}

std::wstring UserContext::GetPassword() const {
    return Settings && Settings->User ? Settings->User->GetPassword() : std::wstring();
}

std::wstring UserContext::GetAuthorizationToken() const {
    return Settings && Settings->User ? Settings->User->GetToken() : std::wstring();
}

}  // namespace Logic
