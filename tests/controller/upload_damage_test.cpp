// A command-line upload killed after the service committed the photo and before its title, then a
// page of the account's store damaged: the repair carries the trace over or, where it cannot,
// the photo is looked up on the service before anything is sent again. Whether the same command
// runs again first or the client starts first and uploads what waits, the service ends with the
// one photo, titled, and nobody is told to add a photo again.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/graphics/image_services/image_scaler.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/account_login.h"
#include "logic/account/jobs/record_put.h"
#include "logic/model/record.h"
#include "tests/controller/signed_in.h"
#include "tests/controller/waiting_uploads.h"
#include "tests/support/damaged_page.h"
#include "tests/support/service_fixture.h"
#include "tests/support/waits.h"
#include "tests/tools/cli_runner.h"

namespace {

namespace fs = std::filesystem;
using lumivale::test::RecordingProvider;

class UploadDamageTest : public lumivale::test::ServiceEndpointsTest {
protected:
    void SetUp() override {
        ServiceEndpointsTest::SetUp();
        lumivale::imaging::InstallImageScaler();
        folder = lumivale::test::PrivateHome() / "damage";
        fs::create_directories(folder);
    }
    void TearDown() override {
        lumivale::test::WaitForQueuedJobs();
        provider->ResetUserContext();
        Logic::SetImageScaler({});
        ServiceEndpointsTest::TearDown();
    }

    // The client starts on the account and uploads what it offers ("Upload Photos Now"); the
    // messages of failed uploads it was told.
    std::vector<std::wstring> ClientStartsAndUploads(const lumivale::test::TestAccount& account) {
        provider->ClearRecords();
        const auto context = lumivale::test::SignIn(provider, account.uid, account.password);
        EXPECT_TRUE(Logic::AccountLoginIOReq(context, provider).Execute());
        for (const auto& record : lumivale::test::OfferedUploads(*context)) {
            Logic::RecordPutIOReq(provider, record).Execute();
        }
        auto told = lumivale::test::UploadFailureTexts(*provider);
        lumivale::test::WaitForQueuedJobs();
        provider->ResetUserContext();
        return told;
    }

    fs::path folder;
    std::shared_ptr<RecordingProvider> provider = RecordingProvider::Create();
};

TEST_F(UploadDamageTest, ACommitCutOffThenADamagedPageLeavesOneTitledPhoto) {
    struct Case {
        const char* damaged;
        bool commandFirst;
    };
    const Case cases[] = {
        {"user_record_attributes", true},
        {"user_record_attributes", false},
        {"upload_jobs", true},
        {"upload_jobs", false},
    };
    int n = 0;
    for (const Case& item : cases) {
        ++n;
        SCOPED_TRACE(std::string(item.damaged) + (item.commandFirst ? ", command first" : ""));
        const auto account =
            service.add_account("dmg-" + std::to_string(n) + "@example.org", "secret");
        const fs::path photo = folder / ("dmg-" + std::to_string(n) + ".jpg");
        std::ofstream(photo, std::ios::binary)
            << lumivale::test::Service::jpeg(640, 480, static_cast<unsigned>(40 + n));
        const std::string title = "Dmg " + std::to_string(n);
        const std::vector<std::string> upload = {"--user", account.uid, "upload", photo.string(),
                                                 title};
        fs::path database;
        {
            const auto context = lumivale::test::SignIn(provider, account.uid, account.password);
            database = core::to_path(context->GetCacheDatabase()->GetDatabasePath());
            provider->ResetUserContext();
        }

        // Killed while the service holds its commit, which the service then carries out.
        service.fail(lumivale::test::FaultKind::stall, "/commitmedia", 1);
        {
            lumivale::test::CliChild child(upload, account.password, folder);
            ASSERT_TRUE(service.wait_for_stalls(1));
            child.Kill();
        }
        service.clear_faults();
        service.release_stalls();
        ASSERT_TRUE(lumivale::test::WaitUntil(
            [&] { return service.store().media_of(account.uid).size() == 1; }));
        ASSERT_EQ(service.store().media_of(account.uid)[0].description, "");
        lumivale::test::DamagePageOf(database, item.damaged);

        std::vector<std::wstring> told;
        lumivale::test::CliRun again;
        if (item.commandFirst) {
            again = lumivale::test::CliChild(upload, account.password, folder).Wait();
            told = ClientStartsAndUploads(account);
        } else {
            told = ClientStartsAndUploads(account);
            again = lumivale::test::CliChild(upload, account.password, folder).Wait();
        }
        EXPECT_TRUE(told.empty()) << core::wide_to_utf8(told.empty() ? L"" : told[0]);
        EXPECT_EQ(again.err.find("again"), std::string::npos) << again.err;
        const auto media = service.store().media_of(account.uid);
        EXPECT_EQ(media.size(), 1U) << again.err;
        if (media.size() != 1) {
            continue;
        }
        EXPECT_EQ(media[0].description, title);
        EXPECT_EQ(again.exit_code, 0) << again.err;
        EXPECT_EQ(again.out,
                  "Uploaded " + photo.filename().string() + " as " + media[0].guid + "\n")
            << again.err;
    }
}

}  // namespace
