// A photo is never taken for another one of its file name and title: two cameras' IMG_N.jpg,
// added with one title, the first uploaded and the second's upload interrupted (the credential
// refused, the client killed while its commit was held, the store held by another program when it
// was handed over, or a repair of the store that lost another upload before it was added, by the
// command-line client or the client). Whatever the path, two different pictures both end on the
// service, titled; the same picture added again ends there once. Nobody is told of a photo lost.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/db/database.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/account_login.h"
#include "logic/account/jobs/controller.h"
#include "logic/account/jobs/record_put.h"
#include "logic/account/jobs/refusal_text.h"
#include "logic/account/jobs/upload_batch.h"
#include "logic/account/jobs/upload_journal.h"
#include "logic/model/record.h"
#include "logic/store/cache_database.h"
#include "logic/store/upload_copies.h"
#include "logic/store/upload_media.h"
#include "tests/controller/signed_in.h"
#include "tests/controller/upload_fixture.h"
#include "tests/controller/waiting_uploads.h"
#include "tests/support/damaged_page.h"
#include "tests/support/queued_jobs.h"
#include "tests/support/service_fixture.h"
#include "tests/support/waits.h"
#include "tests/tools/cli_runner.h"
#include "tools/service/credentials.h"

namespace {

namespace fs = std::filesystem;
namespace Ev = Logic::Event;

// How the upload of the second picture was interrupted, and how the user goes on.
enum class Interruption {
    CredentialRefused,  // the password changed at the service; signed in again with the new one
    KilledAtCommit,     // the client killed while the service held its commit, never carried out
    StoreHeld,          // another program held the store when "Finished" handed it over
    RepairThenCommand,  // a repair lost another upload; the photo sent by lumivale-cli upload
    RepairThenClient,   // the same repair; the photo added in the client
};

class UploadIdentityTest : public lumivale::test::UploadServiceTest {
protected:
    // The account's next start: signed in as the client signs in, and what it offers uploaded.
    void StartAndUploadOffered(const std::string& password) {
        lumivale::test::WaitForQueuedJobs();
        provider->ResetUserContext();
        context = lumivale::test::SignIn(provider, account.uid, password);
        ASSERT_TRUE(lumivale::test::StartAsTheProgramStarts(context, provider));
        Logic::Controller controller(provider);
        for (const auto& record : lumivale::test::OfferedUploads(*context)) {
            controller.RecordPutPending(record);
        }
        lumivale::test::WaitForQueuedJobs();
    }

    // A waiting upload of another photo in the store, then two pages of the store damaged: the
    // next opening repairs it and loses that upload.
    void RepairLosesAnotherUpload(const fs::path& other) {
        std::ofstream(other, std::ios::binary) << lumivale::test::Service::jpeg(320, 240, 3);
        const auto upload = Logic::PrepareUploadMedia(core::from_path(other),
                                                      core::utf8_to_wide(account.uid), L"Other");
        ASSERT_NE(Logic::BeginUploadJournal(*context, *upload.Media), nullptr);
        const fs::path database = core::to_path(context->GetCacheDatabase()->GetDatabasePath());
        lumivale::test::WaitForQueuedJobs();
        provider->ResetUserContext();
        context.reset();
        lumivale::test::DamagePageOf(database, "upload_jobs");
        lumivale::test::DamagePageOf(database, "user_record_attributes");
    }

    // The client started as a child process (UploadDamageChild in upload_damage_test.cpp) uploads
    // the photo; it is killed while the service holds the commit, which never reaches it.
    void KilledWhileTheCommitIsHeld(const fs::path& photo, const std::string& title) {
        lumivale::test::WaitForQueuedJobs();
        provider->ResetUserContext();
        context.reset();
        service.fail(lumivale::test::FaultKind::stall, "/commitmedia", 1);
        {
            lumivale::test::ChildProcess child(
                "/proc/self/exe",
                {"--gtest_filter=UploadDamageChild.DISABLED_UploadsAsTheClient",
                 "--gtest_also_run_disabled_tests"},
                photo.parent_path(),
                {{"LUMIVALE_DAMAGE_CHILD_UPLOAD",
                  account.uid + "\n" + account.password + "\n" + photo.string() + "\n" + title}});
            ASSERT_TRUE(service.wait_for_stalls(1));
            child.Kill();
        }
        service.store().with([&](auto& state) {
            std::vector<std::string> pending;
            for (const auto& [guid, item] : state.media) {
                if (item.owner == account.uid && !item.committed) {
                    pending.push_back(guid);
                }
            }
            for (const auto& guid : pending) {
                state.erase_media(guid);
            }
        });
        service.clear_faults();
        service.release_stalls();
        ASSERT_TRUE(lumivale::test::WaitUntil([&] { return service.in_flight() == 0; }));
        Logic::RemoveLeftoverUploadCopies();  // the killed client's, as the next start does
    }

    lumivale::test::TestAccount account;
    std::shared_ptr<Logic::UserContext> context;
};

TEST_F(UploadIdentityTest, APhotoIsNeverTakenForAnotherOfItsNameAndTitle) {
    struct Case {
        const char* what;
        Interruption interruption;
    };
    const Case cases[] = {
        {"the credential refused, then signed in again", Interruption::CredentialRefused},
        {"the client killed while its commit was held", Interruption::KilledAtCommit},
        {"the store held when it was handed over", Interruption::StoreHeld},
        {"a repair lost another upload, then the command", Interruption::RepairThenCommand},
        {"a repair lost another upload, then the client", Interruption::RepairThenClient},
    };
    int n = 0;
    for (const Case& item : cases) {
        for (const bool samePicture : {false, true}) {
            ++n;
            SCOPED_TRACE(std::string(item.what) + (samePicture ? ", the same picture" : ""));
            account =
                service.add_account("identity-" + std::to_string(n) + "@example.org", "secret");
            const std::string name = "IMG_" + std::to_string(n) + ".jpg";
            const std::string title = "Trip " + std::to_string(n);
            const std::wstring wideTitle = core::utf8_to_wide(title);
            const fs::path folder =
                lumivale::test::PrivateHome() / ("identity-" + std::to_string(n));
            const fs::path a = folder / "a" / name;
            const fs::path b = folder / "b" / name;
            for (const auto& [file, seed] :
                 {std::pair{a, 100U + n}, {b, 100U + n + (samePicture ? 0U : 50U)}}) {
                fs::create_directories(file.parent_path());
                std::ofstream(file, std::ios::binary)
                    << lumivale::test::Service::jpeg(640, 480, static_cast<unsigned>(seed));
            }

            // The first picture is uploaded as usual.
            context = lumivale::test::SignIn(provider, account.uid, account.password);
            ASSERT_TRUE(lumivale::test::StartAsTheProgramStarts(context, provider));
            {
                Logic::Controller controller(provider);
                controller.RecordPutBatch({core::from_path(a)}, wideTitle);
                lumivale::test::WaitForQueuedJobs();
            }
            const auto first = service.store().media_of(account.uid);
            ASSERT_EQ(first.size(), 1U);
            const std::string firstGuid = first[0].guid;
            provider->ClearRecords();

            // The second one's upload is interrupted, and the user goes on.
            lumivale::test::CliRun command;
            switch (item.interruption) {
                case Interruption::CredentialRefused: {
                    const std::string hash = lumivale::service::password_hash("renewed");
                    service.store().with(
                        [&](auto& state) { state.accounts.at(account.uid).hash = hash; });
                    Logic::Controller controller(provider);
                    controller.RecordPutBatch({core::from_path(b)}, wideTitle);
                    lumivale::test::WaitForQueuedJobs();
                    EXPECT_EQ(lumivale::test::UploadFailureTexts(*provider),
                              std::vector<std::wstring>{Logic::CredentialRefusedText});
                    account.password = "renewed";
                    break;
                }
                case Interruption::KilledAtCommit:
                    ASSERT_NO_FATAL_FAILURE(KilledWhileTheCommitIsHeld(b, title));
                    break;
                case Interruption::StoreHeld: {
                    core::db::database other(
                        core::wide_to_utf8(context->GetCacheDatabase()->GetDatabasePath()).c_str());
                    other.execute("BEGIN EXCLUSIVE");
                    Logic::Controller controller(provider);
                    controller.RecordPutBatch({core::from_path(b)}, wideTitle);
                    lumivale::test::WaitForQueuedJobs();
                    other.execute("ROLLBACK");
                    EXPECT_EQ(lumivale::test::UploadFailureTexts(*provider),
                              std::vector<std::wstring>{
                                  Logic::KeptRefusalText(true, core::from_path(b))});
                    break;
                }
                case Interruption::RepairThenCommand:
                    ASSERT_NO_FATAL_FAILURE(RepairLosesAnotherUpload(folder / "other.jpg"));
                    command = lumivale::test::CliChild(
                                  {"--user", account.uid, "upload", b.string(), title},
                                  account.password, folder)
                                  .Wait();
                    break;
                case Interruption::RepairThenClient:
                    ASSERT_NO_FATAL_FAILURE(RepairLosesAnotherUpload(folder / "other.jpg"));
                    break;
            }
            if (item.interruption == Interruption::RepairThenClient) {
                context = lumivale::test::SignIn(provider, account.uid, account.password);
                ASSERT_TRUE(lumivale::test::StartAsTheProgramStarts(context, provider));
                provider->ClearRecords();
                const std::wstring file = core::from_path(b);
                const auto batch = std::make_shared<Logic::UploadBatch>(
                    std::vector<std::wstring>{file}, wideTitle, provider);
                EXPECT_TRUE(Logic::RecordPutIOReq(file, wideTitle, batch, provider).Execute());
                const auto done = provider->Events<Ev::RecordPutSucceeded>();
                ASSERT_EQ(done.size(), 1U);
                // The strip shows the second picture, not the first one again.
                EXPECT_EQ(done[0].GetRecord()->GetGuid() == core::utf8_to_wide(firstGuid),
                          samePicture);
            }
            provider->ClearRecords();
            ASSERT_NO_FATAL_FAILURE(StartAndUploadOffered(account.password));
            for (const auto& told : lumivale::test::UploadFailureTexts(*provider)) {
                EXPECT_EQ(told.find(core::utf8_to_wide(name)), std::wstring::npos)
                    << core::wide_to_utf8(told);
            }

            // Both different pictures are on the service, titled; the same one once.
            std::vector<lumivale::service::MediaInfo> named;
            for (const auto& media : service.store().media_of(account.uid)) {
                if (media.attributes.count("original.name") != 0 &&
                    media.attributes.at("original.name") == name) {
                    named.push_back(media);
                }
            }
            EXPECT_EQ(named.size(), samePicture ? 1U : 2U);
            std::set<std::string> originals;
            for (const auto& media : named) {
                EXPECT_EQ(media.description, title);
                originals.insert(media.files.at("original"));
            }
            EXPECT_EQ(originals.size(), named.size());
            if (item.interruption == Interruption::RepairThenCommand) {
                EXPECT_EQ(command.exit_code, 0) << command.err;
                const std::string& guid = samePicture ? firstGuid : named.back().guid;
                EXPECT_EQ(command.out, "Uploaded " + name + " as " + guid + "\n") << command.err;
            }
            EXPECT_TRUE(lumivale::test::OfferedUploads(*context).empty());
            // The copies fetched to compare went with the look-ups.
            EXPECT_EQ(lumivale::test::TempFolders("lumivale-upload-"), 0U);
            lumivale::test::WaitForQueuedJobs();
            provider->ResetUserContext();
            context.reset();
        }
    }
}

}  // namespace
