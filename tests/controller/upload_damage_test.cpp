// An upload (of the command-line client or of the client) killed after the service committed the
// photo and before its title, then a page of the account's store damaged: the repair carries the
// trace over or, where it cannot, the photo is looked up on the service before anything is sent
// again. Whether the same command runs again first or the client starts first and uploads what
// waits, the service ends with the one photo, titled, and nobody is told to add a photo again.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/graphics/image_services/image_scaler.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/account_login.h"
#include "logic/account/jobs/record_put.h"
#include "logic/account/jobs/upload_batch.h"
#include "logic/account/jobs/upload_journal.h"
#include "logic/model/record.h"
#include "logic/store/config_file.h"
#include "logic/store/user.h"
#include "tests/controller/signed_in.h"
#include "tests/controller/waiting_uploads.h"
#include "tests/support/damaged_page.h"
#include "tests/support/service_fixture.h"
#include "tests/support/waits.h"
#include "tests/tools/cli_runner.h"

namespace {

namespace fs = std::filesystem;
using lumivale::test::RecordingProvider;

// What the test hands the child that uploads as the client: "<uid>\n<password>\n<file>\n<title>".
constexpr const char* ChildUpload = "LUMIVALE_DAMAGE_CHILD_UPLOAD";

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
        EXPECT_TRUE(lumivale::test::StartAsTheProgramStarts(context, provider));
        for (const auto& record : lumivale::test::OfferedUploads(*context)) {
            Logic::RecordPutIOReq(provider, record).Execute();
        }
        auto told = lumivale::test::UploadFailureTexts(*provider);
        lumivale::test::WaitForQueuedJobs();
        provider->ResetUserContext();
        return told;
    }

    // The client's upload of the photo ("Add Photos", "Finished"), run by a child process (this
    // test program started again, UploadDamageChild below).
    static lumivale::test::ChildProcess ClientUploads(const lumivale::test::TestAccount& account,
                                                      const fs::path& photo,
                                                      const std::string& title,
                                                      const fs::path& outputs) {
        return lumivale::test::ChildProcess(
            "/proc/self/exe",
            {"--gtest_filter=UploadDamageChild.DISABLED_UploadsAsTheClient",
             "--gtest_also_run_disabled_tests"},
            outputs,
            {{ChildUpload,
              account.uid + "\n" + account.password + "\n" + photo.string() + "\n" + title}});
    }

    fs::path folder;
    std::shared_ptr<RecordingProvider> provider = RecordingProvider::Create();
};

TEST_F(UploadDamageTest, ACommitCutOffThenADamagedPageLeavesOneTitledPhoto) {
    struct Case {
        const char* damaged;
        bool clientKilled;  // the client's upload was killed, else the command's
        bool commandFirst;
    };
    const Case cases[] = {
        {"user_record_attributes", false, true},
        {"user_record_attributes", false, false},
        {"upload_jobs", false, true},
        {"upload_jobs", false, false},
        {"upload_jobs", true, true},
        {"upload_jobs", true, false},
        {"user_record_attributes", true, false},
    };
    int n = 0;
    for (const Case& item : cases) {
        ++n;
        SCOPED_TRACE(std::string(item.damaged) + (item.clientKilled ? ", client killed" : "") +
                     (item.commandFirst ? ", command first" : ""));
        const auto account =
            service.add_account("dmg-" + std::to_string(n) + "@example.org", "secret");
        const fs::path photo = folder / ("dmg-" + std::to_string(n) + ".jpg");
        std::ofstream(photo, std::ios::binary)
            << lumivale::test::Service::jpeg(640, 480, static_cast<unsigned>(40 + n));
        const std::string title = "Dmg " + std::to_string(n);
        for (int shown = 0; shown < 6; ++shown) {
            service.store().add_media(account.uid, lumivale::test::Service::jpeg(64, 48, 7),
                                      lumivale::test::Service::jpeg(32, 24, 7), "Shown");
        }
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
        if (item.clientKilled) {
            auto child = ClientUploads(account, photo, title, folder);
            ASSERT_TRUE(service.wait_for_stalls(1));
            child.Kill();
        } else {
            lumivale::test::CliChild child(upload, account.password, folder);
            ASSERT_TRUE(service.wait_for_stalls(1));
            child.Kill();
        }
        service.clear_faults();
        service.release_stalls();
        ASSERT_TRUE(lumivale::test::WaitUntil(
            [&] { return service.store().media_of(account.uid).size() == 7; }));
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
        auto media = service.store().media_of(account.uid);
        std::erase_if(media, [](const auto& listed) { return listed.description == "Shown"; });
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

// The repair could read nothing of the trace (both the list of waiting uploads and the traces'
// details damaged): the start says that waiting uploads were lost, and the user adds the photo
// again as told. The photo the killed upload left on the service, untitled, is found by its copy
// and given the title; it is never sent a second time.
TEST_F(UploadDamageTest, APhotoAddedAgainAfterARepairLostItsTraceIsNotSentTwice) {
    for (const bool clientKilled : {true, false}) {
        SCOPED_TRACE(clientKilled ? "client killed" : "command killed");
        const std::string name = clientKilled ? "again-client" : "again-command";
        const auto account = service.add_account(name + "@example.org", "secret");
        const fs::path photo = folder / (name + ".jpg");
        std::ofstream(photo, std::ios::binary)
            << lumivale::test::Service::jpeg(640, 480, clientKilled ? 61U : 62U);
        const std::string title = "Again";
        fs::path database;
        {
            const auto context = lumivale::test::SignIn(provider, account.uid, account.password);
            database = core::to_path(context->GetCacheDatabase()->GetDatabasePath());
            provider->ResetUserContext();
        }
        service.fail(lumivale::test::FaultKind::stall, "/commitmedia", 1);
        if (clientKilled) {
            auto child = ClientUploads(account, photo, title, folder);
            ASSERT_TRUE(service.wait_for_stalls(1));
            child.Kill();
        } else {
            lumivale::test::CliChild child({"--user", account.uid, "upload", photo.string(), title},
                                           account.password, folder);
            ASSERT_TRUE(service.wait_for_stalls(1));
            child.Kill();
        }
        service.clear_faults();
        service.release_stalls();
        ASSERT_TRUE(lumivale::test::WaitUntil(
            [&] { return service.store().media_of(account.uid).size() == 1; }));
        lumivale::test::DamagePageOf(database, "upload_jobs");
        lumivale::test::DamagePageOf(database, "user_record_attributes");

        EXPECT_EQ(ClientStartsAndUploads(account),
                  std::vector<std::wstring>{Logic::LostUploadText(L"")});
        provider->ClearRecords();
        const auto context = lumivale::test::SignIn(provider, account.uid, account.password);
        ASSERT_TRUE(lumivale::test::StartAsTheProgramStarts(context, provider));
        const std::wstring file = core::from_path(photo);
        const auto batch = std::make_shared<Logic::UploadBatch>(
            std::vector<std::wstring>{file}, core::utf8_to_wide(title), provider);
        service.clear_requests();
        EXPECT_TRUE(
            Logic::RecordPutIOReq(file, core::utf8_to_wide(title), batch, provider).Execute());
        EXPECT_TRUE(service.requests_to("/putmedia").empty());
        const auto media = service.store().media_of(account.uid);
        ASSERT_EQ(media.size(), 1U);
        EXPECT_EQ(media[0].description, title);
        EXPECT_TRUE(context->GetCacheDatabase()->LoadUploadJobs().empty());
        lumivale::test::WaitForQueuedJobs();
        provider->ResetUserContext();
    }
}

// The child of UploadDamageTest: signs in as the client does and uploads one photo as "Finished"
// hands it over; the test kills it while the service holds the commit.
TEST(UploadDamageChild, DISABLED_UploadsAsTheClient) {
    const char* given = std::getenv(ChildUpload);
    if (given == nullptr) {
        GTEST_SKIP() << "started only by UploadDamageTest";
    }
    std::vector<std::string> parts;
    std::string rest = given;
    for (std::size_t end = rest.find('\n'); end != std::string::npos; end = rest.find('\n')) {
        parts.push_back(rest.substr(0, end));
        rest.erase(0, end + 1);
    }
    parts.push_back(rest);
    ASSERT_EQ(parts.size(), 4U);
    lumivale::imaging::InstallImageScaler();
    const auto own = RecordingProvider::Create();
    auto settings = std::make_shared<Logic::ConfigSection>(
        std::make_shared<Logic::User>(core::utf8_to_wide(parts[0]), core::utf8_to_wide(parts[1])));
    const auto context = std::make_shared<Logic::UserContext>(own, settings);
    own->SetUserContext(context);
    settings->Save();
    ASSERT_TRUE(Logic::AccountLoginIOReq(context, own).Execute());
    lumivale::test::WaitForQueuedJobs();  // the look-ups queued behind the sign-in
    const std::wstring file = core::utf8_to_wide(parts[2]);
    const std::wstring title = core::utf8_to_wide(parts[3]);
    const auto batch =
        std::make_shared<Logic::UploadBatch>(std::vector<std::wstring>{file}, title, own);
    Logic::RecordPutIOReq(file, title, batch, own).Execute();
    ::_exit(1);  // the commit was never held: the parent waits for it in vain
}

}  // namespace
