#pragma once
// Helpers of the job tests: a private home for anything an account context writes, an account
// context for a test account, and a scripted command job whose attempts throw or succeed as told.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "logic/account/context/user_context.h"
#include "logic/events/events.h"
#include "logic/account/jobs/io_net_req.h"
#include "tests/logic/config_test_home.h"
#include "tests/support/recording_provider.h"

namespace lumivale_test {

inline std::shared_ptr<Logic::UserContext> MakeContext(
    const std::shared_ptr<Logic::IRecordCacheProvider>& provider, const std::wstring& login) {
    TestHome();
    auto settings =
        std::make_shared<Logic::ConfigSection>(std::make_shared<Logic::User>(login, L"secret"));
    return std::make_shared<Logic::UserContext>(provider, settings);
}

// One attempt's behaviour: nothing (success) or a thrower.
using Step = std::function<void()>;

// A command job (friend-list refresh events) whose every attempt runs the next step of its
// script; the last step repeats. A 403 makes it give up with its own text, as the friend,
// gallery and upload jobs do.
class ScriptedJob : public Logic::IONetCmdReq {
public:
    ScriptedJob(const std::shared_ptr<Logic::IRecordCacheProvider>& provider,
                std::vector<Step> script, std::uint32_t max_retries = 3)
        : IONetCmdReq(provider, Logic::JobKind::FriendAdd), Script(std::move(script)) {
        MaxRetries = max_retries;
    }

    std::size_t Attempts = 0;
    std::vector<Step> Script;

protected:
    bool DoWork(Logic::IRecordCacheProvider& provider) override {
        const std::size_t index = std::min(Attempts, Script.size() - 1);
        ++Attempts;
        if (!Context()) {
            throw core::invalid_operation_exception("no bound context");
        }
        if (Script[index]) {
            Script[index]();
        }
        provider.Fire(Logic::Event::FriendRefreshSucceeded(std::vector<Logic::Friend>{}));
        return true;
    }
    void RaiseFailed(Logic::IRecordCacheProvider& provider, const std::wstring& text) override {
        LastFailure = text;
        provider.Fire(Logic::Event::FriendRefreshFailed());
    }
    bool OnHttpFailure(Logic::IRecordCacheProvider& provider,
                       const core::http_exception& error) override {
        if (error.status() == 403) {
            return GiveUpWith(provider,
                              L"Join Lumivale (it's free) to share favorite photos with "
                              L"friends.");
        }
        return IONetCmdReq::OnHttpFailure(provider, error);
    }

public:
    std::wstring LastFailure;
};

inline Step Throws(std::function<void()> thrower) {
    return thrower;
}
inline const Step kSucceeds{};

}  // namespace lumivale_test
