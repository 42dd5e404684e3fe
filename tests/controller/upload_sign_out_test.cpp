// Uploads still queued for one account when it signs out, and another account signs in before
// they run: nothing of the first account is sent under the second's sign-in (the upload running
// then ends for its own account, its title too), listed for it or kept in its store; the first
// account's photos are on its own listing or wait in its own store, and its next sign-in finishes
// them there.
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "logic/account/context/user_context.h"
#include "logic/account/jobs/account_login.h"
#include "logic/account/jobs/controller.h"
#include "logic/account/jobs/record_put.h"
#include "logic/account/jobs/upload_journal.h"
#include "logic/model/record.h"
#include "logic/store/cache_database.h"
#include "logic/store/upload_media.h"
#include "tests/controller/signed_in.h"
#include "tests/controller/upload_fixture.h"
#include "tests/controller/waiting_uploads.h"
#include "tests/support/queued_jobs.h"
#include "tests/support/service_fixture.h"

namespace {

namespace fs = std::filesystem;

class UploadSignOutTest : public lumivale::test::UploadServiceTest {
protected:
    void SetUp() override {
        UploadServiceTest::SetUp();
        first = service.add_account("queued-a@example.org", "secret");
        next = service.add_account("queued-c@example.org", "other");
    }

    // The account's photos on the service, by original name, with their titles.
    std::multimap<std::string, std::string> Listed(const std::string& uid) {
        std::multimap<std::string, std::string> listed;
        for (const auto& item : service.store().media_of(uid)) {
            const auto name = item.attributes.find("original.name");
            listed.emplace(name != item.attributes.end() ? name->second : item.guid,
                           item.description);
        }
        return listed;
    }

    lumivale::test::TestAccount first;
    lumivale::test::TestAccount next;
};

TEST_F(UploadSignOutTest, UploadsQueuedAtSignOutNeverReachTheNextAccount) {
    Logic::Controller controller(provider);
    auto a = lumivale::test::SignIn(provider, first.uid, first.password);
    ASSERT_TRUE(lumivale::test::StartAsTheProgramStarts(a, provider));

    // A waiting photo of an earlier run, offered through "Upload Photos Now".
    const auto made = Logic::PrepareUploadMedia(Photo("q-wait.jpg", 1),
                                                core::utf8_to_wide(first.uid), L"Waiting title");
    const auto waiting = Logic::BeginUploadJournal(*a, *made.Media);
    ASSERT_NE(waiting, nullptr);
    a->AddRecord(waiting);

    // The first upload is held at its reservation; the rest wait in the queue behind it.
    service.fail(lumivale::test::FaultKind::stall, "/putmedia", 1);
    controller.RecordPutBatch({Photo("q-1.jpg", 2), Photo("q-2.jpg", 3), Photo("q-3.jpg", 4)},
                              L"A's batch");
    controller.RecordPutPending(waiting);
    ASSERT_TRUE(service.wait_for_stalls(1));

    // Signed out, and the next account signed in before the queue ran.
    controller.AccountLogout();
    provider->ResetUserContext();
    const auto c = lumivale::test::SignIn(provider, next.uid, next.password);
    controller.AccountLogin(c);
    service.release_stalls();
    lumivale::test::WaitForQueuedJobs();
    ASSERT_EQ(provider->GetUserContext(), c);

    // Nothing went out under the next account's sign-in, and nothing is the next account's.
    for (const char* operation :
         {"/putmedia", "/commitmedia", "/updatedescription", "/updatemediaattributes"}) {
        for (const auto& request : service.requests_to(operation)) {
            EXPECT_NE(request.header("Authorization"), next.authorization()) << operation;
        }
    }
    EXPECT_TRUE(Listed(next.uid).empty());
    EXPECT_TRUE(c->GetCacheDatabase()->LoadUploadJobs().empty());
    EXPECT_TRUE(c->GetCacheDatabase()->LoadRecords().empty());
    for (const char* kind : {"original", "thumb"}) {
        std::error_code error;
        EXPECT_TRUE(fs::is_empty(core::to_path(c->GetStorageFolder()) / kind, error) || error)
            << kind;
    }

    // The first account's next sign-in finishes what waits in its store: each photo once, with
    // its title.
    lumivale::test::WaitForQueuedJobs();
    provider->ResetUserContext();
    a = lumivale::test::SignIn(provider, first.uid, first.password);
    ASSERT_TRUE(lumivale::test::StartAsTheProgramStarts(a, provider));
    for (const auto& record : a->GetCacheDatabase()->LoadUploadJobs()) {
        const auto held = a->FindRecord(record);
        if (!held->IsEmpty() && held->IsUploadPending()) {
            Logic::RecordPutIOReq(provider, held).Execute();
        }
    }
    EXPECT_EQ(Listed(first.uid),
              (std::multimap<std::string, std::string>{{"q-1.jpg", "A's batch"},
                                                       {"q-2.jpg", "A's batch"},
                                                       {"q-3.jpg", "A's batch"},
                                                       {"q-wait.jpg", "Waiting title"}}));
    EXPECT_TRUE(a->GetCacheDatabase()->LoadUploadJobs().empty());
}

// The batch is handed over while the queue is busy, and the next account signs in before the
// queue runs again: the batch's traces wait in its own account's store, none in the next one's.
TEST_F(UploadSignOutTest, ABatchHandedOverBeforeASignOutWaitsInItsOwnAccount) {
    Logic::Controller controller(provider);
    const auto a = lumivale::test::SignIn(provider, first.uid, first.password);
    ASSERT_TRUE(lumivale::test::StartAsTheProgramStarts(a, provider));
    std::shared_ptr<Logic::UserContext> c;
    {
        lumivale::test::HeldWorker running;
        controller.RecordPutBatch({Photo("h-1.jpg", 5), Photo("h-2.jpg", 6)}, L"A's batch");
        controller.AccountLogout();
        provider->ResetUserContext();
        c = lumivale::test::SignIn(provider, next.uid, next.password);
    }
    lumivale::test::WaitForQueuedJobs();
    EXPECT_EQ(a->GetCacheDatabase()->LoadUploadJobs().size(), 2U);
    EXPECT_TRUE(c->GetCacheDatabase()->LoadUploadJobs().empty());
    EXPECT_TRUE(Listed(next.uid).empty());
}

}  // namespace
