#pragma once
// Test helpers for the controller suites: a private home for the process (the settings tests'
// home, with TMPDIR inside it and the program key of the settings store made as the client makes
// it), an account context of a service account adopted by a recording provider as a sign-in
// leaves it, a wait for the jobs queued so far, a worker held busy, and readers of what jobs leave
// behind (temporary folders, a started program's output in a named pipe).
#include <fcntl.h>
#include <poll.h>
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
#include "logic/store/config_file.h"
#include "logic/account/context/user_context.h"
#include "logic/store/registry_names.h"
#include "logic/store/registry_store.h"
#include "tests/logic/config_test_home.h"
#include "tests/support/queued_jobs.h"
#include "tests/support/recording_provider.h"

namespace lumivale::test {

inline const std::filesystem::path& PrivateHome() {
    static const std::filesystem::path home = [] {
        const std::filesystem::path folder = lumivale_test::TestHome();
        std::filesystem::create_directories(folder / "tmp");
        ::setenv("TMPDIR", (folder / "tmp").c_str(), 1);
        // The program key exists once the client has started; the version is recorded in it.
        Logic::RegistryStore(Logic::RegistryStore::GetDefaultPath())
            .CreateKey(Logic::Registry::ProgramKey);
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

// Folders of the temporary folder whose names start with the prefix ("lumivale-update-").
inline std::size_t TempFolders(const std::string& prefix) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(PrivateTemp())) {
        count += entry.path().filename().string().rfind(prefix, 0) == 0 ? 1U : 0U;
    }
    return count;
}

// What a started program wrote into the named pipe, waiting up to 20 s for it.
inline std::string ReadPipe(const std::filesystem::path& fifo) {
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    pollfd entry{fd, POLLIN, 0};
    std::string text;
    if (::poll(&entry, 1, 20000) == 1) {
        char buffer[64];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        text.assign(buffer, got > 0 ? static_cast<std::size_t>(got) : 0U);
    }
    ::close(fd);
    return text;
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
