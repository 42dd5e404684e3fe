#pragma once
// The hub of one account (signed-in or guest): its settings record and account, and the way
// jobs reach the account's data. It observes application events once the provider has adopted
// it. Used from the user-interface thread and the job worker thread without a lock of its own.
// A missing part (expired provider, no settings record) makes an operation do nothing or
// answer an empty value.
#include <memory>
#include <string>

#include "logic/config_file.h"
#include "logic/events/event_observer.h"

namespace Logic {

class IRecordCacheProvider;

class UserContext : public IEventObserver {
public:
    UserContext(std::weak_ptr<IRecordCacheProvider> provider,
                std::shared_ptr<ConfigSection> settings);
    ~UserContext() override;
    UserContext(const UserContext&) = delete;
    UserContext& operator=(const UserContext&) = delete;

    // The account's login; empty without a settings record or account.
    std::wstring GetUid() const;
    std::wstring GetPassword() const;
    // The token that every network job copies when it is built.
    std::wstring GetAuthorizationToken() const;

    std::shared_ptr<ConfigSection> GetSettings() const { return Settings; }

private:
    std::weak_ptr<IRecordCacheProvider> Provider;
    std::shared_ptr<ConfigSection> Settings;
};

}  // namespace Logic
