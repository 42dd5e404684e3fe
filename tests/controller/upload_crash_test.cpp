// An upload cut short by a crash: while it runs, the account's store holds the photo as an upload
// job with its files (what the next start reads and offers); a start after a crash between the
// service's commit and the title finishes the photo without sending it again; and the upload
// copies a dead process left in the temporary folder are removed while live ones stay.
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/graphics/image_services/image_scaler.h"
#include "logic/account/context/record_stream_auto_filter.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/account_login.h"
#include "logic/account/jobs/io_req_manager.h"
#include "logic/account/jobs/photo_jobs.h"
#include "logic/account/jobs/record_put.h"
#include "logic/model/record.h"
#include "logic/model/record_stream.h"
#include "logic/model/record_stream_type.h"
#include "logic/store/cache_database.h"
#include "logic/store/upload_copies.h"
#include "tests/controller/signed_in.h"
#include "tests/controller/waiting_uploads.h"
#include "tests/support/service_fixture.h"

namespace {

namespace fs = std::filesystem;
using lumivale::test::FaultKind;
using lumivale::test::RecordingProvider;
namespace Ev = Logic::Event;

class UploadCrashTest : public lumivale::test::ServiceEndpointsTest {
protected:
    void SetUp() override {
        ServiceEndpointsTest::SetUp();
        lumivale::imaging::InstallImageScaler();
        alice = service.add_account("alice@example.org", "secret");
        photo = lumivale::test::PrivateHome() / "Harbour.jpg";
        std::ofstream(photo, std::ios::binary) << lumivale::test::Service::jpeg(640, 480, 5);
    }
    void TearDown() override {
        service.release_stalls();
        lumivale::test::WaitForQueuedJobs();
        provider->ResetUserContext();
        Logic::SetImageScaler({});
        ServiceEndpointsTest::TearDown();
    }

    // Queues an upload of the photo that stops at the request of `operation`, held by the service.
    void UploadHeldAt(const std::string& operation) {
        service.fail(FaultKind::stall, operation, 1);
        Logic::IOReqManager::instance()->Add(
            std::make_shared<Logic::RecordPutIOReq>(core::from_path(photo), L"Harbour", provider));
        ASSERT_TRUE(service.wait_for_stalls(1));
    }

    // What a new start of the program finds: a fresh context of the account over the same files.
    std::vector<std::shared_ptr<Logic::Record>> WaitingAtNextStart() {
        auto settings = std::make_shared<Logic::ConfigSection>(std::make_shared<Logic::User>(
            core::utf8_to_wide(alice.uid), core::utf8_to_wide(alice.password)));
        return Logic::CacheDB(settings).LoadUploadJobs();
    }

    lumivale::test::TestAccount alice;
    fs::path photo;
    std::shared_ptr<RecordingProvider> provider = RecordingProvider::Create();
};

TEST_F(UploadCrashTest, AnUploadUnderWayWaitsInTheStoreUntilItIsDone) {
    const auto context = lumivale::test::SignIn(provider, alice.uid, alice.password);
    for (const char* operation : {"/storage/", "/commitmedia"}) {
        SCOPED_TRACE(operation);
        provider->ClearRecords();
        UploadHeldAt(operation);
        // Killed here, the next start finds the photo with its files and title.
        const auto waiting = WaitingAtNextStart();
        ASSERT_EQ(waiting.size(), 1U);
        EXPECT_TRUE(waiting[0]->IsUploadPending());
        EXPECT_EQ(waiting[0]->GetOwner(), core::utf8_to_wide(alice.uid));
        EXPECT_EQ(waiting[0]->GetDescription(), L"Harbour");
        waiting[0]->SetFolder(context->GetStorageFolder());
        std::vector<fs::path> files;
        for (const auto* type :
             {&Logic::RecordStreamType::Original, &Logic::RecordStreamType::Thumb}) {
            files.push_back(core::to_path(waiting[0]->GetStream(*type)->GetLocalLink()));
            EXPECT_TRUE(fs::is_regular_file(files.back())) << files.back();
        }
        // Nothing offers it while this run still sends it.
        EXPECT_TRUE(context->FindRecord(waiting[0])->IsEmpty());

        service.release_stalls();
        lumivale::test::WaitForQueuedJobs();
        ASSERT_EQ(provider->Count<Ev::RecordPutSucceeded>(), 1U);
        EXPECT_TRUE(WaitingAtNextStart().empty());
        for (const auto& file : files) {
            EXPECT_FALSE(fs::exists(file)) << file;
        }
    }
    EXPECT_EQ(service.store().media_of(alice.uid).size(), 2U);
}

// Closing the program aborts a running upload: that failure keeps the photo for the next start,
// while a failure the user is told about keeps nothing (see the fault table of the job's test).
TEST_F(UploadCrashTest, AnUploadCutOffByClosingTheProgramStaysWaiting) {
    const auto context = lumivale::test::SignIn(provider, alice.uid, alice.password);
    UploadHeldAt("/storage/");
    provider->CloseDispatcher();                    // as the program does when it ends
    service.fail_with_status(403, "/commitmedia");  // a failure that gives up at once
    service.release_stalls();
    lumivale::test::WaitForQueuedJobs();
    EXPECT_TRUE(service.store().media_of(alice.uid).empty());
    const auto waiting = WaitingAtNextStart();
    ASSERT_EQ(waiting.size(), 1U);
    EXPECT_EQ(waiting[0]->GetDescription(), L"Harbour");
    context->GetCacheDatabase()->RemoveRecords(waiting);
}

// Killed once the service had committed the photo (its reply still on the way, or the title not
// yet sent): the next start finds the photo on the service and sends its title alone; nothing is
// offered for upload again, and the photo is listed once.
TEST_F(UploadCrashTest, AStartAfterACrashOnceCommittedOnlySendsTheTitle) {
    struct Case {
        const char* operation;  // the request under way at the crash
        bool listed;            // the next start signs in (and lists the photo) before the upload
    };
    int run = 0;
    for (const auto& [operation, listed] :
         {Case{"/commitmedia", true}, Case{"/xml/1.0/updatedescription", true},
          Case{"/xml/1.0/updatedescription", false}}) {
        SCOPED_TRACE(std::string(operation) + (listed ? ", listed" : ", not listed"));
        alice = service.add_account("user" + std::to_string(++run) + "@example.org", "secret");
        auto context = lumivale::test::SignIn(provider, alice.uid, alice.password);
        // The account's files: its storage folder and its cache database.
        const std::vector<fs::path> account{
            core::to_path(context->GetStorageFolder()),
            core::to_path(context->GetCacheDatabase()->GetDatabasePath())};
        const fs::path kept = lumivale::test::PrivateHome() / "at-the-crash";
        UploadHeldAt(operation);
        // The disk as a kill at this moment leaves it; the service goes on and commits.
        fs::remove_all(kept);
        for (std::size_t i = 0; i < account.size(); ++i) {
            fs::create_directories(kept / std::to_string(i));
            fs::copy(account[i], kept / std::to_string(i) / account[i].filename(),
                     fs::copy_options::recursive);
        }
        service.release_stalls();
        lumivale::test::WaitForQueuedJobs();
        provider->ResetUserContext();
        context.reset();
        for (std::size_t i = 0; i < account.size(); ++i) {
            fs::remove_all(account[i]);
            fs::rename(kept / std::to_string(i) / account[i].filename(), account[i]);
        }
        auto committed = service.store().media_of(alice.uid);
        ASSERT_EQ(committed.size(), 1U);
        service.store().with(
            [&](auto& state) { state.media.at(committed[0].guid).description = ""; });

        service.clear_requests();
        context = lumivale::test::SignIn(provider, alice.uid, alice.password);
        if (listed) {
            ASSERT_TRUE(lumivale::test::StartAsTheProgramStarts(context, provider));
        } else {
            context->RestoreUploadJobs();  // the step of the sign-in that offers waiting uploads
            EXPECT_TRUE(lumivale::test::WaitForUploadLookUps(*context));
        }
        // The start finds the photo on the service and finishes it there: only its title is
        // sent, and nothing is offered for upload again.
        EXPECT_TRUE(service.requests_to("/putmedia").empty());
        EXPECT_TRUE(service.requests_to("/commitmedia").empty());
        committed = service.store().media_of(alice.uid);
        ASSERT_EQ(committed.size(), 1U);
        EXPECT_EQ(committed[0].description, "Harbour");
        EXPECT_TRUE(context->GetCacheDatabase()->LoadUploadJobs().empty());
        EXPECT_TRUE(
            context->GetCacheDatabase()->HasFinishedRecord(core::utf8_to_wide(committed[0].guid)));
        // The listed photo is shown once.
        Logic::RecordStreamAutoFilter own(core::utf8_to_wide(alice.uid),
                                          Logic::RecordStreamType::Original, 0, provider);
        EXPECT_EQ(own.GetRecords().size(), listed ? 1U : 0U);
        if (listed) {
            // What the client kept about the upload never reaches the service's attributes.
            const auto shown = own.GetRecords().front()->GetParent();
            shown->SetAttribute(L"rotation", L"90");
            EXPECT_TRUE(Logic::RecordUpdateAttributesIOReq(provider, shown).Execute());
            const auto attributes = service.store().media_of(alice.uid)[0].attributes;
            EXPECT_EQ(attributes.count("rotation"), 1U);
            EXPECT_EQ(attributes.count("upload.guid") + attributes.count("upload.committed"), 0U);
        }
        provider->ResetUserContext();
    }
}

TEST_F(UploadCrashTest, LeftoverUploadCopiesOfDeadUploadsAreRemoved) {
    const fs::path temp = lumivale::test::PrivateTemp();
    const fs::path dead = temp / "lumivale-upload-Dead01";
    fs::create_directories(dead);
    std::ofstream(dead / "original_Harbour.jpg") << "left behind";
    const fs::path other = temp / "lumivale-update-Keep01";  // not an upload's
    fs::create_directories(other);
    {
        Logic::UploadCopies live(*Logic::GetImageScaler(), core::from_path(photo), L"Harbour.jpg");
        EXPECT_EQ(Logic::RemoveLeftoverUploadCopies(), 1U);
        EXPECT_FALSE(fs::exists(dead));
        EXPECT_TRUE(fs::is_regular_file(core::to_path(live.GetOriginal())));
        EXPECT_TRUE(fs::exists(other));
    }
    EXPECT_EQ(lumivale::test::TempFolders("lumivale-upload-"), 0U);
    fs::remove_all(dead);  // for the tests after this one, also when it failed
    fs::remove_all(other);
}

}  // namespace
