#pragma once
// The local service's demo account made the one signed in last time, as the run command
// prepares it for the programs' end-to-end tests. Call after the test home exists.
#include <memory>
#include <string>

#include "logic/store/app_registry.h"
#include "logic/store/config_file.h"
#include "logic/store/registry_names.h"
#include "logic/store/user.h"

namespace lumivale::test {

// The demo account's uid; empty when the settings key cannot be made.
inline std::wstring RememberDemoAccount() {
    const std::wstring demo = L"demo@lumivale.test";
    Logic::ConfigSection(std::make_shared<Logic::User>(demo, L"demo")).Save();
    auto registry = Logic::AppRegistry::instance();
    if (!registry->CreateKey(Logic::Registry::ProgramKey)) {
        return {};
    }
    registry->SetRecentUser(demo);
    registry->SaveRecentUser();
    return demo;
}

}  // namespace lumivale::test
