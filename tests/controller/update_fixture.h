#pragma once
// A fixture for the update tests: the local service serving its download files over HTTPS only,
// offering a signed package (a script that writes "ran" into the fixture's named pipe) with a
// version one above the recorded one, and the service's key as the program's update key.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/version.h"
#include "interop/endpoints.h"
#include "logic/store/app_registry.h"
#include "logic/store/update_package.h"
#include "tests/controller/signed_in.h"
#include "tests/support/service_fixture.h"

namespace lumivale::test {

// The recorded program version with its last part moved by step.
inline std::string InstalledVersion(int step) {
    core::version_numbers version =
        core::parse_version(Logic::AppRegistry::instance()->GetVersion());
    version[3] += step;
    return core::format_version(version);
}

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
