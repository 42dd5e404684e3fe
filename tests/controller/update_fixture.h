#pragma once
// A fixture for the update tests: the local service serving its download files over HTTPS only,
// offering a signed package (a script that writes "ran" into the fixture's named pipe) with a
// version one above the running program's, and the service's key as the program's update key.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/version.h"
#include "interop/endpoints.h"
#include "logic/store/app_registry.h"
#include "logic/store/registry_names.h"
#include "logic/store/registry_store.h"
#include "logic/store/update_package.h"
#include "tests/controller/signed_in.h"
#include "tests/support/service_fixture.h"

namespace lumivale::test {

// The running program's version with its last part moved by step.
inline std::string InstalledVersion(int step) {
    core::version_numbers version = core::program_version().value();
    version[3] += step;
    return core::format_version(version);
}

// The version the settings store of these tests records: older than the running program's, as a
// manual upgrade leaves it (the record is only written while it is empty). A package between the
// two is older than the program and must never be taken for an update.
inline constexpr wchar_t kOlderRecordedVersion[] = L"0.9.0.0";

class OlderRecordedVersion : public ::testing::Environment {
public:
    void SetUp() override {
        PrivateHome();
        Logic::RegistryStore store(Logic::RegistryStore::GetDefaultPath());
        store.CreateKey(Logic::Registry::ProgramKey);
        store.SetValue(Logic::Registry::ProgramKey, Logic::Registry::VersionValue,
                       Logic::RegistryValue::FromString(kOlderRecordedVersion));
        ASSERT_EQ(Logic::AppRegistry::instance()->GetVersion(), kOlderRecordedVersion);
        ASSERT_LT(core::parse_version(std::wstring(kOlderRecordedVersion)),
                  core::parse_version(InstalledVersion(-1)));
    }
};

inline ::testing::Environment* const kOlderRecordedVersionEnvironment =
    ::testing::AddGlobalTestEnvironment(new OlderRecordedVersion);

class UpdateServiceTest : public ::testing::Test {
protected:
    UpdateServiceTest() : service(Service::Config{.http_download = false}) {}

    void SetUp() override {
        PrivateHome();
        service.export_environment();
        Interop::ResetEndpoints();
        marker = service.temp_dir() / "ran";
        ASSERT_EQ(::mkfifo(marker.c_str(), 0600), 0);
        service.store().set_manifest(InstalledVersion(1), true,
                                     "#!/bin/sh\necho ran > '" + marker.string() + "'\n");
        Logic::SetUpdatePolicy({Logic::DecodeHexKey(service.update_public_key())});
    }
    void TearDown() override {
        Logic::SetUpdatePolicy({});
        Service::clear_environment();
        Interop::ResetEndpoints();
    }

    // What the started package wrote.
    std::string MarkerText() const { return ReadPipe(marker); }
    static std::size_t DownloadFolders() { return TempFolders("lumivale-update-"); }

    Service service;
    std::filesystem::path marker;
};

}  // namespace lumivale::test
