// Update packages against the local service over HTTPS: a signed package is fetched into a
// private folder and started from the descriptor that was checked; a changed package, signature or
// size, a plain-HTTP endpoint or a missing key never starts anything (a marker shows it).
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "core/exceptions.h"
#include "core/text.h"
#include "core/version.h"
#include "engine/net/http_web_request.h"
#include "interop/endpoints.h"
#include "logic/store/registry_names.h"
#include "logic/store/registry_store.h"
#include "logic/store/update_package.h"
#include "tests/controller/update_fixture.h"

namespace {

namespace fs = std::filesystem;
using lumivale::test::FaultKind;
using lumivale::test::Service;

constexpr char kPackage[] = "Lumivale.exe";

class UpdatePackageTest : public lumivale::test::UpdateServiceTest {
protected:
    static bool TempIsEmpty() { return DownloadFolders() == 0; }

    void ExpectRefused(const std::string& text) {
        try {
            Logic::DownloadUpdatePackage(L"Lumivale.exe");
            ADD_FAILURE() << "the package was accepted";
        } catch (const core::invalid_operation_exception& e) {
            EXPECT_EQ(std::string(e.what()), text);
        }
        EXPECT_TRUE(TempIsEmpty());
    }
};

TEST_F(UpdatePackageTest, SignedPackageRunsFromItsPrivateFolderWhichIsThenRemoved) {
    const fs::path package = core::to_path(Logic::DownloadUpdatePackage(L"Lumivale.exe"));
    EXPECT_EQ(package.filename(), kPackage);
    EXPECT_EQ(package.parent_path().parent_path(), lumivale::test::PrivateTemp());
    EXPECT_EQ(fs::status(package.parent_path()).permissions() & fs::perms::all,
              fs::perms::owner_all);
    ASSERT_TRUE(fs::exists(package.string() + ".sig"));

    Logic::StartUpdatePackage(core::from_path(package));
    EXPECT_EQ(MarkerText(), "ran\n");
    EXPECT_TRUE(TempIsEmpty());
    EXPECT_EQ(service.requests_to("/Download/Lumivale.exe").size(), 1U);
    EXPECT_EQ(service.requests_to("/Download/Lumivale.exe.sig").size(), 1U);
}

TEST_F(UpdatePackageTest, ChangedPackageOrSignatureIsRefusedAndLeavesNothing) {
    service.reply_with("/Download/Lumivale.exe", "#!/bin/sh\necho evil\n", 200, 1);
    ExpectRefused("The update package's signature does not match.");
    service.clear_faults();

    service.reply_with("/Download/Lumivale.exe.sig", std::string(64, 'x'));
    ExpectRefused("The update package's signature does not match.");
    service.clear_faults();

    service.reply_with("/Download/Lumivale.exe.sig", "short");
    ExpectRefused("The update package's signature does not match.");
}

TEST_F(UpdatePackageTest, OversizePackageIsRefusedWhileItArrives) {
    Logic::SetUpdatePolicy({Logic::DecodeHexKey(service.update_public_key()), 16});
    ExpectRefused("The update download is larger than allowed.");
    EXPECT_TRUE(service.requests_to(".sig").empty());
}

TEST_F(UpdatePackageTest, NoKeyNoPlainHttpNoForeignName) {
    Logic::SetUpdatePolicy({});
    ExpectRefused("No key for update packages is built into this program.");

    Logic::SetUpdatePolicy({Logic::DecodeHexKey(service.update_public_key())});
    Service plain;  // serves the download files over plain HTTP
    ::setenv("LUMIVALE_DOWNLOAD_URL", plain.download_url().c_str(), 1);
    Interop::ResetEndpoints();
    ExpectRefused("Update packages are only fetched over HTTPS.");

    for (const wchar_t* name : {L"../Lumivale.exe", L"", L"a/b"}) {
        EXPECT_THROW(Logic::DownloadUpdatePackage(name), core::invalid_operation_exception);
    }
}

// The scheme of the download address is read in any case: "HTTPS://" is HTTPS, and the package
// is fetched and checked as from "https://".
TEST_F(UpdatePackageTest, AnHttpsAddressInCapitalsIsHttps) {
    const std::string address = service.download_url();
    ASSERT_EQ(address.rfind("https://", 0), 0U) << address;
    for (const char* scheme : {"HTTPS", "Https"}) {
        SCOPED_TRACE(scheme);
        ::setenv("LUMIVALE_DOWNLOAD_URL", (scheme + address.substr(5)).c_str(), 1);
        Interop::ResetEndpoints();
        try {
            const fs::path package = core::to_path(Logic::DownloadUpdatePackage(L"Lumivale.exe"));
            EXPECT_TRUE(fs::exists(package.string() + ".sig"));
            fs::remove_all(package.parent_path());
        } catch (const core::core_exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
    EXPECT_EQ(service.requests_to("/Download/Lumivale.exe.sig").size(), 2U);
    EXPECT_TRUE(TempIsEmpty());
}

TEST_F(UpdatePackageTest, PackageChangedOnDiskAfterTheCheckNeverStarts) {
    const std::wstring package = Logic::DownloadUpdatePackage(L"Lumivale.exe");
    const fs::path file = core::to_path(package);
    {
        std::ofstream out(file, std::ios::app);
        out << "echo tampered > '" << marker.string() << "'\n";
    }
    EXPECT_THROW(Logic::StartUpdatePackage(package), core::invalid_operation_exception);
    EXPECT_TRUE(fs::exists(file));  // a started package's folder is removed right after

    // A link in the package's place is not followed.
    fs::remove(file);
    fs::create_symlink("/bin/true", file);
    EXPECT_THROW(Logic::StartUpdatePackage(package), core::invalid_operation_exception);

    EXPECT_THROW(Logic::StartUpdatePackage(L""), core::invalid_operation_exception);
    EXPECT_THROW(
        Logic::StartUpdatePackage(core::from_path(lumivale::test::PrivateTemp() / "missing")),
        core::invalid_operation_exception);
    EXPECT_TRUE(fs::is_symlink(file));
    fs::remove_all(file.parent_path());  // the next test finds no download folder
}

// A validly signed package whose own version is not newer than the recorded one is neither kept
// nor started, whatever the manifest offers: the version compared is the one under the signature.
TEST_F(UpdatePackageTest, ASignedPackageThatIsNotNewerIsNeitherKeptNorStarted) {
    const std::string offered = lumivale::test::InstalledVersion(1);
    for (const int step : {-1, 0}) {
        service.store().set_manifest(offered, true, "#!/bin/sh\nexit 0\n",
                                     lumivale::test::InstalledVersion(step));
        ExpectRefused("The update package is not newer than the installed version.");
    }
    service.store().with([](auto& state) { state.manifest.package = "#!/bin/sh\nexit 0\n"; });
    ExpectRefused("The update package does not name its version.");

    // An older signed pair put in a checked package's place does not start either.
    service.store().set_manifest(offered, true, "#!/bin/sh\nexit 0\n");
    const std::wstring package = Logic::DownloadUpdatePackage(L"Lumivale.exe");
    service.store().set_manifest(offered, true, "#!/bin/sh\nexit 0\n",
                                 lumivale::test::InstalledVersion(-1));
    const auto served = [&](const std::string& name) {
        Engine::Net::MemoryReplySink sink(1U << 20U);
        const auto request = Engine::Net::HttpWebRequest::Create(
            core::utf8_to_wide(service.download_url() + "/" + name));
        request->SetExtraCaFile(core::utf8_to_wide(service.ca_file()));
        request->GetResponse(sink);
        const auto body = sink.Take();
        return std::string(body->begin(), body->end());
    };
    const std::string older = served(kPackage);
    ASSERT_EQ(Logic::SignedPackageVersion(older),
              core::parse_version(lumivale::test::InstalledVersion(-1)));
    std::ofstream(core::to_path(package), std::ios::binary | std::ios::trunc) << older;
    std::ofstream(core::to_path(package + L".sig"), std::ios::binary | std::ios::trunc)
        << served(std::string(kPackage) + ".sig");
    try {
        Logic::StartUpdatePackage(package);
        ADD_FAILURE() << "the older package was started";
    } catch (const core::invalid_operation_exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The update package is not newer than the installed version.");
    }
}

// Reads the settings store's recorded version first, as the program does once a process, and then
// fetches packages of the running program's own version and of one below it; true when each was
// refused and nothing was kept.
bool RefusesOlderOrEqualPackagesWhenTheRecordReads(const std::wstring& recorded) {
    lumivale::test::PrivateHome();
    {
        Logic::RegistryStore store(Logic::RegistryStore::GetDefaultPath());
        store.CreateKey(Logic::Registry::ProgramKey);
        store.SetValue(Logic::Registry::ProgramKey, Logic::Registry::VersionValue,
                       Logic::RegistryValue::FromString(recorded));
    }
    Service service(Service::Config{.http_download = false});
    service.export_environment();
    Interop::ResetEndpoints();
    Logic::SetUpdatePolicy({Logic::DecodeHexKey(service.update_public_key())});
    const core::version_numbers running =
        core::get_module_version_info(core::module_handle{}).product_version();
    bool refused = true;
    for (const int step : {-1, 0}) {
        core::version_numbers offered = running;
        offered[3] += step;
        core::version_numbers manifest = running;
        ++manifest[3];
        service.store().set_manifest(core::format_version(manifest), true, "#!/bin/sh\nexit 0\n",
                                     core::format_version(offered));
        try {
            Logic::DownloadUpdatePackage(L"Lumivale.exe");
            refused = false;
        } catch (const core::invalid_operation_exception&) {
        }
        refused = refused && lumivale::test::TempFolders("lumivale-update-") == 0;
    }
    Logic::SetUpdatePolicy({});
    Service::clear_environment();
    return refused;
}

// Whatever the settings store records, even a version that cannot be read, a validly signed
// package that is not newer than the running program is neither kept nor started. In a process of
// its own, which reads the record afresh.
TEST(UpdateRecordedVersion, AnUnreadableRecordLetsNoOlderOrEqualPackageThrough) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool refused = RefusesOlderOrEqualPackagesWhenTheRecordReads(L"not a version");
            std::_Exit(refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The version line: the last line, exactly the prefix and four numbers, and an end of line.
TEST(UpdateSignature, ThePackagesOwnVersionLine) {
    struct Case {
        const char* package;
        std::optional<core::version_numbers> version;
    };
    const Case cases[] = {
        {"#!/bin/sh\n# lumivale-update-version: 1.2.0.5\n", core::version_numbers{1, 2, 0, 5}},
        {"# lumivale-update-version: 10.0.0.0\n", core::version_numbers{10, 0, 0, 0}},
        {"#!/bin/sh\n# lumivale-update-version: 1.2.0.5", std::nullopt},
        {"# lumivale-update-version: 9.9.9.9\nexit 0\n", std::nullopt},
        {"# lumivale-update-version: 1.2.0\n", std::nullopt},
        {"# lumivale-update-version: 1.2.0.5 \n", std::nullopt},
        {"# lumivale-update-version: 1.2.0.99999999999\n", std::nullopt},
        {"# lumivale-update-version:1.2.0.5\n", std::nullopt},
        {"# lumivale-update-version: \n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Logic::SignedPackageVersion(c.package), c.version) << c.package;
    }
}

TEST(UpdateSignature, KeyAndSignatureShapes) {
    EXPECT_EQ(Logic::DecodeHexKey(std::string(64, 'A')).size(), 32U);
    EXPECT_TRUE(Logic::DecodeHexKey(std::string(63, 'a')).empty());
    EXPECT_TRUE(Logic::DecodeHexKey(std::string(62, 'a') + "zz").empty());
    EXPECT_FALSE(Logic::VerifySignature("data", std::string(64, '\0'), std::string(32, '\0')));
    EXPECT_FALSE(Logic::VerifySignature("data", std::string(64, '\0'), ""));
}

}  // namespace
