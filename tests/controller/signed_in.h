#pragma once
// Test helpers for the controller suites: a private home for the process (HOME, XDG folders and
// TMPDIR in one fresh temporary folder, removed at exit; the program key of the settings store
// made as the client makes it) and an account context of a service
// account adopted by a recording provider, as a sign-in leaves it.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/text.h"
#include "interop/endpoints.h"
#include "logic/config_file.h"
#include "logic/context/user_context.h"
#include "logic/registry_names.h"
#include "logic/registry_store.h"
#include "tests/support/recording_provider.h"

namespace lumivale::test {

inline const std::filesystem::path& PrivateHome() {
    static const std::filesystem::path home = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "lumivale-ctl-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        const std::filesystem::path folder(pattern);
        ::setenv("HOME", folder.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        std::filesystem::create_directories(folder / "tmp");
        ::setenv("TMPDIR", (folder / "tmp").c_str(), 1);
        // The program key exists once the client has started; the version is recorded in it.
        Logic::RegistryStore(Logic::RegistryStore::GetDefaultPath())
            .CreateKey(Logic::Registry::ProgramKey);
        static const std::string removed = folder.string();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removed, ignored);
        });
        return folder;
    }();
    return home;
}

inline std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::filesystem::path PrivateTemp() {
    return PrivateHome() / "tmp";
}

inline std::shared_ptr<Logic::UserContext> SignIn(
    const std::shared_ptr<RecordingProvider>& provider, const std::string& uid,
    const std::string& password) {
    PrivateHome();
    auto settings = std::make_shared<Logic::ConfigSection>(
        std::make_shared<Logic::User>(core::utf8_to_wide(uid), core::utf8_to_wide(password)));
    auto context = std::make_shared<Logic::UserContext>(provider, settings);
    provider->SetUserContext(context);
    settings->Save();  // as a host's adoption of the context does
    return context;
}

}  // namespace lumivale::test
