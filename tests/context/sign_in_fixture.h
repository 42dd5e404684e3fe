#pragma once
// The fixture of the sign-in tests: the local service seeded per test, a provider that keeps its
// context in the programs' slot, one sign-in run on the test's thread, and the remembered account.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "logic/account/context/user_context.h"
#include "logic/account/jobs/account_login.h"
#include "logic/store/app_registry.h"
#include "tests/context/context_world.h"

namespace lumivale_test {

class SignInTest : public ContextTest {
protected:
    // Makes the account the remembered one (none for an empty uid).
    static void Remember(const std::string& uid) {
        auto registry = Logic::AppRegistry::instance();
        registry->SetRecentUser(W(uid));
        registry->SaveRecentUser();
    }

    // Runs one sign-in on this thread; the provider keeps what it raised.
    bool SignIn(const std::shared_ptr<Logic::UserContext>& context, std::size_t readAhead = 8) {
        Logic::AccountLoginIOReq job(context, provider);
        job.ReadAhead = readAhead;
        return job.Execute();
    }

    std::vector<std::wstring> Names() const { return provider->EventNames(); }
    // The photos each owner has in the context.
    static std::map<std::wstring, std::size_t> Held(const Logic::UserContext& context) {
        std::map<std::wstring, std::size_t> held;
        for (const auto& [owner, records] : context.GetRecords()->CopyRecords()) {
            held[owner] = records.size();
        }
        return held;
    }

    std::shared_ptr<SlotProvider> provider = SlotProvider::Create();
};

}  // namespace lumivale_test
