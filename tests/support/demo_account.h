#pragma once
// The local service's demo account for the programs' end-to-end tests: the service's address
// exported and its demo data seeded, and the demo account made the one signed in last time, as
// the run command prepares it. Call after the test home exists; the service outlives the test.
#include <memory>
#include <string>

#include "logic/store/app_registry.h"
#include "logic/store/config_file.h"
#include "logic/store/registry_names.h"
#include "logic/store/user.h"
#include "tests/support/service_fixture.h"
#include "tools/service/demo.h"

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

// Points the programs at the service and gives it the demo data.
inline void ServeDemo(Service& service) {
    service.export_environment();
    lumivale::service::seed_demo(service.store());
}

// ServeDemo, and the demo account remembered as the recent one: its uid, empty on failure.
inline std::wstring ServeDemoAsRecent(Service& service) {
    ServeDemo(service);
    return RememberDemoAccount();
}

}  // namespace lumivale::test
