// A cancel holds whatever holds the store: the photos of a batch cancelled while another program
// holds the account's store (its traces already in the store and the first photo being sent, or
// still kept beside it because the store refused them) are never folded, offered or sent again,
// neither by the command-line client's fold nor by the account's next sign-in (also one that can
// read the store but not drop them from it), and their copies go once the store is free; one that
// reached the service before the cancel is found there, not offered again.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/db/database.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/account_login.h"
#include "logic/account/jobs/controller.h"
#include "logic/account/jobs/record_put.h"
#include "logic/account/jobs/upload_batch_file.h"
#include "logic/model/record.h"
#include "logic/store/cache_database.h"
#include "tests/controller/signed_in.h"
#include "tests/controller/upload_fixture.h"
#include "tests/controller/waiting_uploads.h"
#include "tests/support/queued_jobs.h"
#include "tests/support/service_fixture.h"
#include "tests/support/store_holder.h"
#include "tests/support/waits.h"

namespace {

namespace fs = std::filesystem;

class UploadCancelHeldTest : public lumivale::test::UploadServiceTest {
protected:
    void SetUp() override {
        UploadServiceTest::SetUp();
        static int accounts = 0;
        alice = service.add_account("cancel-held-" + std::to_string(accounts++) + "@example.org",
                                    "secret");
    }

    std::vector<std::wstring> Photos() const {
        std::vector<std::wstring> files;
        for (unsigned seed = 1; seed <= 3; ++seed) {
            files.push_back(Photo("held-" + std::to_string(seed) + ".jpg", seed));
        }
        return files;
    }

    // The files beside the store that keep batches or cancels.
    static std::size_t KeptFiles(Logic::UserContext& context) {
        const fs::path store = core::to_path(context.GetCacheDatabase()->GetDatabasePath());
        std::size_t kept = 0;
        for (const auto& entry : fs::directory_iterator(store.parent_path())) {
            kept += entry.path().filename().string().find(".batch-") != std::string::npos;
        }
        return kept;
    }

    // The upload copies left in the account's storage folder.
    static std::size_t Copies(Logic::UserContext& context) {
        std::size_t copies = 0;
        for (const char* kind : {"original", "thumb"}) {
            std::error_code error;
            const fs::path folder = core::to_path(context.GetStorageFolder()) / kind;
            for (fs::directory_iterator it(folder, error), end; !error && it != end;
                 it.increment(error)) {
                ++copies;
            }
        }
        return copies;
    }

    // The account's next start after the program ended: it signs in, and nothing of the batch is
    // offered, waiting in the store or kept beside it.
    void NextStartKeepsNothingWaiting(std::shared_ptr<Logic::UserContext>& next) {
        provider->ResetUserContext();
        next = lumivale::test::SignIn(provider, alice.uid, alice.password);
        ASSERT_TRUE(lumivale::test::StartAsTheProgramStarts(next, provider));
        EXPECT_TRUE(lumivale::test::OfferedUploads(*next).empty());
        EXPECT_TRUE(next->GetCacheDatabase()->LoadUploadJobs().empty());
        EXPECT_EQ(KeptFiles(*next), 0U);
    }

    lumivale::test::TestAccount alice;
};

TEST_F(UploadCancelHeldTest, PhotosCancelledWhileTheStoreIsHeldAreNeverOfferedAgain) {
    struct Case {
        const char* name;
        bool heldAtHandOver;     // else held once the first photo is being sent
        bool writesHeldAtStart;  // another program keeps the store from writes at the next start
    };
    for (const Case& c : {Case{"held while the first is sent", false, false},
                          Case{"held when handed over", true, false},
                          Case{"kept from writes at the next start", false, true}}) {
        SCOPED_TRACE(c.name);
        Logic::Controller controller(provider);
        const auto context = lumivale::test::SignIn(provider, alice.uid, alice.password);
        ASSERT_TRUE(lumivale::test::StartAsTheProgramStarts(context, provider));
        provider->ClearRecords();
        const std::string store =
            core::wide_to_utf8(context->GetCacheDatabase()->GetDatabasePath());

        std::unique_ptr<lumivale::test::StoreHolder> holder;
        service.fail(lumivale::test::FaultKind::stall, "/putmedia", 1);
        if (c.heldAtHandOver) {
            holder = std::make_unique<lumivale::test::StoreHolder>(store);
            ASSERT_TRUE(holder->Held());
            controller.RecordPutBatch(Photos(), L"Cancelled");
            ASSERT_TRUE(lumivale::test::WaitUntil(
                [&] { return provider->Count<Logic::Event::RecordPutKeeping>() > 0; }));
        } else {
            controller.RecordPutBatch(Photos(), L"Cancelled");
            ASSERT_TRUE(service.wait_for_stalls(1));
            holder = std::make_unique<lumivale::test::StoreHolder>(store);
            ASSERT_TRUE(holder->Held());
        }
        controller.CancelUploads();
        service.release_stalls();
        lumivale::test::WaitForQueuedJobs();
        EXPECT_EQ(lumivale::test::UploadFailureTexts(*provider),
                  std::vector<std::wstring>(3, Logic::RecordPutIOReq::CancelledText));
        holder.reset();
        service.clear_faults();

        if (c.writesHeldAtStart) {
            // The next start can read the store but not drop the cancelled uploads in it.
            core::db::database writer(store.c_str());
            writer.execute("BEGIN IMMEDIATE");
            provider->ResetUserContext();
            const auto held = lumivale::test::SignIn(provider, alice.uid, alice.password);
            held->RestoreUploadJobs();  // what the start's sign-in offers
            EXPECT_TRUE(lumivale::test::WaitForUploadLookUps(*context));
            EXPECT_EQ(held->GetCacheDatabase()->LoadUploadJobs().size(), 3U);
            EXPECT_TRUE(lumivale::test::OfferedUploads(*held).empty());
            lumivale::test::WaitForQueuedJobs();
        }

        // The command-line client's fold, then the account's next sign-in: nothing comes back.
        provider->ResetUserContext();
        const auto cli = lumivale::test::SignIn(provider, alice.uid, alice.password);
        EXPECT_EQ(Logic::FoldKeptBatches(*cli), 0U);
        std::shared_ptr<Logic::UserContext> next;
        ASSERT_NO_FATAL_FAILURE(NextStartKeepsNothingWaiting(next));
        EXPECT_EQ(Copies(*next), 0U);
        EXPECT_TRUE(service.store().media_of(alice.uid).empty());
        lumivale::test::WaitForQueuedJobs();
        provider->ResetUserContext();
    }
}

// The first photo was being committed when the user cancelled, the store held since before its
// reservation: it ends uploaded ("had already been uploaded") and its upload copies go, though
// its finish could not be recorded; the next start finds it on the service and neither offers
// nor sends it again.
TEST_F(UploadCancelHeldTest, APhotoCommittedBeforeTheCancelIsNotOfferedAtTheNextStart) {
    Logic::Controller controller(provider);
    const auto context = lumivale::test::SignIn(provider, alice.uid, alice.password);
    ASSERT_TRUE(lumivale::test::StartAsTheProgramStarts(context, provider));
    provider->ClearRecords();
    const std::string store = core::wide_to_utf8(context->GetCacheDatabase()->GetDatabasePath());

    service.fail(lumivale::test::FaultKind::stall, "/putmedia", 1);
    service.fail(lumivale::test::FaultKind::stall, "/commitmedia", 1);
    controller.RecordPutBatch(Photos(), L"Cancelled");
    ASSERT_TRUE(service.wait_for_stalls(1));
    auto holder = std::make_unique<lumivale::test::StoreHolder>(store);
    ASSERT_TRUE(holder->Held());
    service.release_stalls();
    // The first photo's commit itself, held by the service: the released reservation no longer
    // counts as held, and the cancel comes only once the commit was sent.
    ASSERT_TRUE(service.wait_for_stalls(1));
    ASSERT_EQ(service.requests_to("/commitmedia").size(), 1U);
    controller.CancelUploads();
    service.release_stalls();
    lumivale::test::WaitForQueuedJobs();
    EXPECT_EQ(provider->Count<Logic::Event::RecordPutSucceeded>(), 1U);
    EXPECT_EQ(lumivale::test::UploadFailureTexts(*provider),
              std::vector<std::wstring>(2, Logic::RecordPutIOReq::CancelledText));
    ASSERT_EQ(service.store().media_of(alice.uid).size(), 1U);
    holder.reset();
    service.clear_faults();

    std::shared_ptr<Logic::UserContext> next;
    ASSERT_NO_FATAL_FAILURE(NextStartKeepsNothingWaiting(next));
    EXPECT_EQ(service.store().media_of(alice.uid).size(), 1U);
    lumivale::test::WaitForQueuedJobs();
}

}  // namespace
