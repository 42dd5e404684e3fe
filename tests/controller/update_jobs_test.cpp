// The update jobs against the local service over HTTPS: the check offers only a newer version,
// the download fetches and checks a signed package, the installation starts it; a tampered
// package or a version that is not newer (in the manifest or under the package's signature) never
// runs.
#include <filesystem>

#include "core/version.h"
#include "logic/account/jobs/update_jobs.h"
#include "logic/store/app_registry.h"
#include "logic/store/update_package.h"
#include "tests/controller/update_fixture.h"

namespace {

namespace fs = std::filesystem;
using lumivale::test::RecordingProvider;
using lumivale::test::Service;
namespace Ev = Logic::Event;

// Drives the check, download and installation jobs through the fixture's service and reads the
// outcome from the provider's events, the service's request log and the download folders left
// behind. The path in the download's success event is what the installation job takes, so those
// two run in that order. The table tests clear events, requests and faults for each case before
// arranging it, since provider and service are shared by the whole test. Versions are given as
// steps from the running program's last number, so the cases hold for any release.
std::string Installed(int step) {
    return lumivale::test::InstalledVersion(step);
}

class UpdateJobsTest : public lumivale::test::UpdateServiceTest {
protected:
    // Changes only the version in the manifest. The package and its signature stay as they were,
    // so the two can disagree about the version.
    void SetOffered(const std::string& version) {
        service.store().with([&](auto& state) { state.manifest.version = version; });
    }

    std::shared_ptr<RecordingProvider> provider = RecordingProvider::Create();
};

TEST_F(UpdateJobsTest, CheckOffersOnlyANewerVersion) {
    struct Case {
        std::string offered;
        bool newer;
    };
    const std::vector<Case> cases{{Installed(1), true},
                                  {Installed(0), false},
                                  {Installed(-1), false},
                                  {"999", true},
                                  {"0.9.9.9", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered);
        SetOffered(c.offered);
        provider->ClearRecords();
        Logic::UpdateCheckIOReq check(provider);
        // The flag comes back in the event as GetIsBackground.
        check.IsAutomatic = true;
        // A version that is not newer is still a successful check; only GetIsNewAvailable differs.
        EXPECT_TRUE(check.Execute());
        const auto events = provider->Events<Ev::UpdateCheckSucceeded>();
        ASSERT_EQ(events.size(), 1U);
        EXPECT_EQ(events[0].GetPackage(), L"Lumivale.exe");
        EXPECT_EQ(events[0].GetIsNewAvailable(), c.newer);
        EXPECT_TRUE(events[0].GetIsMandatory());
        EXPECT_TRUE(events[0].GetIsBackground());
    }
}

TEST_F(UpdateJobsTest, CheckFailuresGiveUpOrRetryOnceSilently) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::size_t manifest_requests;
    };
    // A manifest that arrives but cannot be used is final after one request. A server error may
    // pass, so it is asked for a second time.
    const std::vector<Case> cases{
        {"another file only",
         [&] { service.store().with([](auto& state) { state.manifest.file = "Other.exe"; }); }, 1},
        {"version not numeric", [&] { SetOffered("two"); }, 1},
        {"server error", [&] { service.fail_with_status(500, "/Download/manifest.xml"); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        provider->ClearRecords();
        service.clear_requests();
        // Faults are cleared before arrange, which may set the one that this case needs.
        service.clear_faults();
        c.arrange();
        Logic::UpdateCheckIOReq check(provider);
        check.IsAutomatic = true;
        EXPECT_FALSE(check.Execute());
        // The list has to match exactly, so a retry must not add an event of its own.
        EXPECT_EQ(provider->EventNames(), (std::vector<std::wstring>{L"UpdateCheckFailed"}));
        EXPECT_TRUE(provider->Events<Ev::UpdateCheckFailed>()[0].GetIsBackground());
        EXPECT_EQ(service.requests_to("/manifest.xml").size(), c.manifest_requests);
        // Both counts are unsigned, so the sum is zero only if neither call was made: a failed
        // automatic check leaves the connection state alone.
        EXPECT_EQ(provider->CallCount(L"SetOffline") + provider->CallCount(L"SetOnline"), 0U);
    }
}

TEST_F(UpdateJobsTest, DownloadThenInstallRunsTheCheckedPackage) {
    Logic::UpdateDownloadIOReq download(provider, L"Lumivale.exe");
    ASSERT_TRUE(download.Execute());
    const auto succeeded = provider->Events<Ev::UpdateDownloadSucceeded>();
    ASSERT_EQ(succeeded.size(), 1U);
    const std::wstring path = succeeded[0].GetLocalPath();
    // The start event already carries the final path, before the package has been accepted.
    EXPECT_EQ(provider->Events<Ev::UpdateDownloadStarted>()[0].GetLocalPath(), path);
    // Only the owner may read, write or enter the folder, so other accounts cannot exchange the
    // package between download and installation.
    EXPECT_EQ(fs::status(core::to_path(path).parent_path()).permissions() & fs::perms::all,
              fs::perms::owner_all);

    Logic::UpdateInstallIOReq install(provider, path);
    EXPECT_TRUE(install.Execute());
    // Reading the pipe waits for the script's output, which proves that the package ran and not
    // merely that the job reported success.
    EXPECT_EQ(MarkerText(), "ran\n");
    EXPECT_EQ(DownloadFolders(), 0U);
    EXPECT_EQ(provider->Events<Ev::UpdateInstallSucceeded>()[0].GetLocalPath(), path);
}

TEST_F(UpdateJobsTest, NothingOlderOrTamperedIsFetchedOrRun) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::size_t package_requests;
    };
    // The count shows where a case is stopped: 0 when the manifest's version already rules the
    // package out, 1 when the package has to be fetched before its content or signature can be
    // judged.
    const std::vector<Case> cases{
        {"equal version", [&] { SetOffered(Installed(0)); }, 0},
        {"older version", [&] { SetOffered(Installed(-1)); }, 0},
        {"changed package",
         [&] { service.reply_with("/Download/Lumivale.exe", "#!/bin/sh\necho evil\n", 200, 1); },
         1},
        {"changed signature",
         [&] { service.reply_with("/Download/Lumivale.exe.sig", std::string(64, '\1')); }, 1},
        // Offered as newer by the manifest, but older under its signature.
        {"signed older package",
         [&] {
             service.store().set_manifest(Installed(1), true, "#!/bin/sh\nexit 0\n", Installed(-1));
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        provider->ClearRecords();
        service.clear_requests();
        service.clear_faults();
        // Each case starts from an offer that would be accepted, so the change made by arrange is
        // the only reason for refusal.
        SetOffered(Installed(1));
        c.arrange();
        Logic::UpdateDownloadIOReq download(provider, L"Lumivale.exe");
        EXPECT_FALSE(download.Execute());
        EXPECT_EQ(provider->Count<Ev::UpdateDownloadFailed>(), 1U);
        EXPECT_EQ(provider->Count<Ev::UpdateDownloadSucceeded>(), 0U);
        EXPECT_EQ(service.requests_to("/Download/Lumivale.exe").size(), c.package_requests);
        EXPECT_EQ(DownloadFolders(), 0U);
    }

    // The installation refuses an empty path and anything unsigned.
    for (const std::wstring& path : {std::wstring(), core::from_path(marker)}) {
        provider->ClearRecords();
        Logic::UpdateInstallIOReq install(provider, path);
        EXPECT_FALSE(install.Execute());
        ASSERT_EQ(provider->Count<Ev::UpdateInstallFailed>(), 1U);
        // The failure event repeats the path as it was given, even an empty one.
        EXPECT_EQ(provider->Events<Ev::UpdateInstallFailed>()[0].GetLocalPath(), path);
    }
}

// When the running program's version cannot be read, nothing offered counts as newer: the check
// fails, and neither the download nor the installation takes a validly signed package.
TEST_F(UpdateJobsTest, AnUnknownInstalledVersionLetsNoPackageThrough) {
    // Fetched while the version is still known, so the installation below gets a properly signed
    // package and can only refuse it for the unknown version.
    Logic::UpdateDownloadIOReq fetched(provider, L"Lumivale.exe");
    ASSERT_TRUE(fetched.Execute());
    const std::wstring path = provider->Events<Ev::UpdateDownloadSucceeded>()[0].GetLocalPath();
    provider->ClearRecords();
    service.clear_requests();
    SetOffered("999");
    Logic::UpdatePolicy unknown{Logic::DecodeHexKey(service.update_public_key())};
    // An empty optional stands for a version that cannot be read. The fixture's TearDown replaces
    // this policy again.
    unknown.InstalledVersion = [] { return std::optional<core::version_numbers>(); };
    Logic::SetUpdatePolicy(unknown);

    Logic::UpdateCheckIOReq check(provider);
    EXPECT_FALSE(check.Execute());
    Logic::UpdateDownloadIOReq download(provider, L"Lumivale.exe");
    EXPECT_FALSE(download.Execute());
    Logic::UpdateInstallIOReq install(provider, path);
    EXPECT_FALSE(install.Execute());
    // No start event is in the list: the download is refused before its first attempt, which the
    // empty request log confirms.
    EXPECT_EQ(provider->EventNames(),
              (std::vector<std::wstring>{L"UpdateCheckFailed", L"UpdateDownloadFailed",
                                         L"UpdateInstallFailed"}));
    EXPECT_TRUE(service.requests_to("/Download/Lumivale.exe").empty());
    // The refused installation leaves the folder in place, and later tests count download folders
    // in the same temporary folder.
    fs::remove_all(core::to_path(path).parent_path());
}

TEST_F(UpdateJobsTest, UnreachablePackageIsTriedFourTimesThenReportedOffline) {
    service.fail_with_status(500, "/Download/Lumivale.exe");
    Logic::UpdateDownloadIOReq download(provider, L"Lumivale.exe");
    EXPECT_FALSE(download.Execute());
    // Each attempt reports its start, but the failure and the switch to offline come once, after
    // the fourth.
    EXPECT_EQ(provider->Count<Ev::UpdateDownloadStarted>(), 4U);
    EXPECT_EQ(provider->Count<Ev::UpdateDownloadFailed>(), 1U);
    EXPECT_EQ(provider->CallCount(L"SetOffline"), 1U);
    EXPECT_EQ(DownloadFolders(), 0U);
}

}  // namespace
