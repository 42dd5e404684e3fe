// lumivale-remember-account EMAIL: makes EMAIL the account the client opens at its next start.
// Writes the account's settings file (with the credential hash the service needs, never the
// password) and the recent account of the settings store. The password comes from
// LUMIVALE_PASSWORD. Exit codes: 0 done, 1 failure, 2 usage.
#include <cstdlib>
#include <exception>
#include <iostream>

#include "core/text.h"
#include "logic/app_registry.h"
#include "logic/config_file.h"
#include "logic/registry_names.h"
#include "logic/user.h"

int main(int argc, char** argv) {
    const char* password = std::getenv("LUMIVALE_PASSWORD");
    if (argc != 2 || password == nullptr) {
        std::cerr << "usage: LUMIVALE_PASSWORD=... lumivale-remember-account EMAIL\n";
        return 2;
    }
    try {
        const std::wstring login = core::utf8_to_wide(argv[1]);
        Logic::ConfigSection settings(
            std::make_shared<Logic::User>(login, core::utf8_to_wide(password)));
        settings.Save();
        auto registry = Logic::AppRegistry::instance();
        if (!registry->CreateKey(Logic::Registry::ProgramKey)) {
            std::cerr << "lumivale-remember-account: cannot write the settings store\n";
            return 1;
        }
        registry->SetRecentUser(login);
        registry->SaveRecentUser();
    } catch (const std::exception& e) {
        std::cerr << "lumivale-remember-account: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
