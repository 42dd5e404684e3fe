// Programs sharing one account's store: the screensaver's sign-in, cleaning the storage folder,
// keeps the copies of an upload the client is writing, before and after its trace is recorded,
// however old they are while a record names them; and a sign-in that finds the store held by
// another program drops nothing, says who holds it, and does not wait once per operation. A batch
// leaves every photo's trace before its first is sent, without waiting for the running job or
// behind the queued ones.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>

#include "engine/graphics/image_services/image_scaler.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/account_jobs.h"
#include "logic/account/jobs/account_login.h"
#include "logic/account/jobs/controller.h"
#include "logic/account/jobs/io_req_manager.h"
#include "logic/account/jobs/upload_journal.h"
#include "logic/model/record.h"
#include "logic/model/record_stream.h"
#include "logic/model/record_stream_type.h"
#include "logic/store/cache_database.h"
#include "logic/store/upload_media.h"
#include "tests/controller/signed_in.h"
#include "tests/controller/waiting_uploads.h"
#include "tests/support/function_job.h"
#include "tests/support/log_capture.h"
#include "tests/support/queued_jobs.h"
#include "tests/support/service_fixture.h"
#include "tests/support/store_holder.h"
#include "tests/support/waits.h"

namespace {

namespace fs = std::filesystem;
using lumivale::test::RecordingProvider;
using lumivale::test::StoreHolder;

class SharedStoreTest : public lumivale::test::ServiceEndpointsTest {
protected:
    void SetUp() override {
        ServiceEndpointsTest::SetUp();
        lumivale::imaging::InstallImageScaler();
        alice = service.add_account("shared-store@example.org", "secret");
        photo = lumivale::test::PrivateHome() / "g9.jpg";
        std::ofstream(photo, std::ios::binary) << lumivale::test::Service::jpeg(320, 240, 5);
        client = lumivale::test::SignIn(clientProvider, alice.uid, alice.password);
        saver = lumivale::test::SignIn(saverProvider, alice.uid, alice.password);
    }
    void TearDown() override {
        lumivale::test::WaitForQueuedJobs();
        clientProvider->ResetUserContext();
        saverProvider->ResetUserContext();
        client.reset();
        saver.reset();
        Logic::SetImageScaler({});
        ServiceEndpointsTest::TearDown();
    }

    std::vector<fs::path> Copies(const Logic::Record& record) const {
        std::vector<fs::path> copies;
        for (const auto* type :
             {&Logic::RecordStreamType::Original, &Logic::RecordStreamType::Thumb}) {
            copies.push_back(core::to_path(record.GetStream(*type)->GetLocalLink()));
        }
        return copies;
    }
    bool AllThere(const std::vector<fs::path>& copies) const {
        return std::all_of(copies.begin(), copies.end(),
                           [](const fs::path& copy) { return fs::is_regular_file(copy); });
    }
    void Age(const std::vector<fs::path>& copies) const {
        for (const auto& copy : copies) {
            fs::last_write_time(copy, fs::file_time_type::clock::now() - std::chrono::hours(3));
        }
    }

    // Copies of the photo under the given names.
    std::vector<std::wstring> Copied(std::initializer_list<const char*> names) const {
        std::vector<std::wstring> files;
        for (const char* name : names) {
            const fs::path copy = lumivale::test::PrivateHome() / name;
            fs::copy_file(photo, copy, fs::copy_options::overwrite_existing);
            files.push_back(core::from_path(copy));
        }
        return files;
    }
    std::vector<std::shared_ptr<Logic::Record>> Waiting() const {
        return Logic::CacheDB(client->GetSettings()).LoadUploadJobs();
    }
    // The original names of the account's photos on the service, sorted: a photo sent twice is
    // there twice.
    std::vector<std::string> SentNames() {
        std::vector<std::string> sent;
        for (const auto& item : service.store().media_of(alice.uid)) {
            sent.push_back(item.attributes.at("original.name"));
        }
        std::sort(sent.begin(), sent.end());
        return sent;
    }

    lumivale::test::TestAccount alice;
    fs::path photo;
    std::shared_ptr<RecordingProvider> clientProvider = RecordingProvider::Create();
    std::shared_ptr<RecordingProvider> saverProvider = RecordingProvider::Create();
    std::shared_ptr<Logic::UserContext> client;
    std::shared_ptr<Logic::UserContext> saver;
};

TEST_F(SharedStoreTest, TheSaversSignInKeepsTheClientsUploadCopies) {
    const auto upload =
        Logic::PrepareUploadMedia(core::from_path(photo), core::utf8_to_wide(alice.uid), L"g9");
    const auto trace = Logic::BeginUploadJournal(*client, *upload.Media);
    ASSERT_NE(trace, nullptr);
    const auto copies = Copies(*trace);
    ASSERT_TRUE(AllThere(copies));

    // The copies are written but the store, held by the saver's sign-in, has no record of them yet.
    ASSERT_TRUE(client->GetCacheDatabase()->RemoveRecord(trace));
    ASSERT_TRUE(lumivale::test::StartAsTheProgramStarts(saver, saverProvider));
    EXPECT_TRUE(AllThere(copies));

    // The record is written: the saver never read it, but its next clean-up finds it in the store.
    ASSERT_TRUE(client->GetCacheDatabase()->SaveRecords({trace}));
    Age(copies);
    ASSERT_TRUE(Logic::RecordRemoveExpiredIOReq(saverProvider).Execute());
    EXPECT_TRUE(AllThere(copies));
    const auto waiting = Logic::CacheDB(client->GetSettings()).LoadUploadJobs();
    ASSERT_EQ(waiting.size(), 1U);
    waiting[0]->SetFolder(client->GetStorageFolder());
    EXPECT_TRUE(Logic::HasUploadCopies(*waiting[0]));

    // Once the trace is gone the old copies are nobody's.
    ASSERT_TRUE(client->GetCacheDatabase()->RemoveRecord(trace));
    ASSERT_TRUE(Logic::RecordRemoveExpiredIOReq(saverProvider).Execute());
    EXPECT_FALSE(fs::exists(copies[0]));
    EXPECT_FALSE(fs::exists(copies[1]));
}

// Every photo handed over together is in the store, with its copies, before the first is sent:
// a kill during the batch leaves them all waiting. A cancel drops the traces of all.
TEST_F(SharedStoreTest, EveryPhotoOfABatchIsTracedBeforeTheFirstIsSent) {
    const auto files = Copied({"b-1.jpg", "b-2.jpg", "b-3.jpg"});
    Logic::Controller controller(clientProvider);

    service.fail(lumivale::test::FaultKind::stall, "/putmedia", 1);
    controller.RecordPutBatch(files, L"Batch");
    ASSERT_TRUE(service.wait_for_stalls(1));
    auto traced = Waiting();
    ASSERT_EQ(traced.size(), 3U);
    std::vector<std::wstring> names;
    for (const auto& record : traced) {
        record->SetFolder(client->GetStorageFolder());
        EXPECT_TRUE(Logic::HasUploadCopies(*record));
        EXPECT_EQ(record->GetDescription(), L"Batch");
        names.push_back(Logic::OriginalFileName(*record));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"b-1.jpg", L"b-2.jpg", L"b-3.jpg"}));

    controller.CancelUploads();
    service.release_stalls();
    lumivale::test::WaitForQueuedJobs();
    EXPECT_TRUE(Waiting().empty());
    EXPECT_TRUE(service.store().media_of(alice.uid).empty());

    // Uninterrupted, the batch ends with each photo once on the service and nothing waiting.
    controller.RecordPutBatch(files, L"Batch");
    lumivale::test::WaitForQueuedJobs();
    EXPECT_EQ(service.store().media_of(alice.uid).size(), 3U);
    EXPECT_TRUE(Waiting().empty());
}

// The queue is busy when "Finished" hands the batch over: the running job's request is held by the
// service (as a stalled service holds it until its time-out) and another job waits. Every photo's
// trace is in the store while that request is still held, so a kill then loses none of them; once
// the queue goes on, each photo is sent once.
TEST_F(SharedStoreTest, ABatchIsTracedWhileTheRunningJobIsHeld) {
    const auto files = Copied({"f-1.jpg", "f-2.jpg", "f-3.jpg"});
    Logic::Controller controller(clientProvider);
    service.fail(lumivale::test::FaultKind::stall, "/getusermedia", 1);
    controller.RecordRefresh(core::utf8_to_wide(alice.uid));
    ASSERT_TRUE(service.wait_for_stalls(1));
    std::atomic<bool> queuedRan{false};
    Logic::IOReqManager::instance()->Add(
        std::make_shared<lumivale::test::FunctionJob>([&] { queuedRan = true; }));

    controller.RecordPutBatch(files, L"Batch");
    EXPECT_TRUE(lumivale::test::WaitUntil([&] { return Waiting().size() == 3U; }));
    EXPECT_EQ(clientProvider->Count<Logic::Event::RecordRefreshSucceeded>() +
                  clientProvider->Count<Logic::Event::RecordRefreshFailed>(),
              0U);
    EXPECT_FALSE(queuedRan);

    service.release_stalls();
    lumivale::test::WaitForQueuedJobs();
    EXPECT_TRUE(queuedRan);
    EXPECT_EQ(SentNames(), (std::vector<std::string>{"f-1.jpg", "f-2.jpg", "f-3.jpg"}));
    EXPECT_TRUE(Waiting().empty());
}

// "Finished" while a sign-in of the same account is under way: the batch's traces are kept beside
// the store at once and written to it once the sign-in is over, so the sign-in, reading the
// store's waiting uploads, does not take the batch's half-made ones for photos waiting since an
// earlier run (each would then be offered for upload a second time).
TEST_F(SharedStoreTest, ABatchHandedOverDuringASignInIsNotTakenForAWaitingOne) {
    const auto files = Copied({"s-1.jpg", "s-2.jpg"});
    Logic::Controller controller(clientProvider);
    service.fail(lumivale::test::FaultKind::stall, "/getcontacts", 1);
    controller.AccountLogin(client);
    ASSERT_TRUE(service.wait_for_stalls(1));

    lumivale_test::LogCapture log;
    controller.RecordPutBatch(files, L"Batch");
    ASSERT_TRUE(lumivale::test::WaitUntil([&] { return log.Contains(L"written after it."); }));
    service.release_stalls();
    lumivale::test::WaitForQueuedJobs();

    ASSERT_EQ(clientProvider->Count<Logic::Event::AccountLogInSucceeded>(), 1U);
    EXPECT_EQ(SentNames(), (std::vector<std::string>{"s-1.jpg", "s-2.jpg"}));
    EXPECT_TRUE(Waiting().empty());
    for (const auto& [owner, records] : client->GetRecords()->CopyRecords()) {
        for (const auto& record : records) {
            EXPECT_FALSE(record->IsUploadPending()) << core::wide_to_utf8(record->GetGuid());
        }
    }
}

// Killed in the narrow window after the committed photo's record took the service's guid, before
// its trace went: the next start still offers it, with its title.
TEST_F(SharedStoreTest, AKillAfterTheRecordTookItsGuidKeepsTheWaitingPhotoAndTitle) {
    const auto upload =
        Logic::PrepareUploadMedia(core::from_path(photo), core::utf8_to_wide(alice.uid), L"g9");
    const auto trace = Logic::BeginUploadJournal(*client, *upload.Media);
    ASSERT_NE(trace, nullptr);
    const std::wstring reserved = L"/" + core::utf8_to_wide(alice.uid) + L"/2026-12-14/photo/g9";
    Logic::NoteReserved(*client, trace, reserved);
    Logic::NoteCommitted(client.get(), trace);
    ASSERT_TRUE(client->GetCacheDatabase()->SetRecordGuid(trace->GetGuid(), reserved));

    lumivale::test::WaitForQueuedJobs();
    clientProvider->ResetUserContext();
    client.reset();
    client = lumivale::test::SignIn(clientProvider, alice.uid, alice.password);
    ASSERT_TRUE(lumivale::test::StartAsTheProgramStarts(client, clientProvider));
    const auto waiting = client->GetCacheDatabase()->LoadUploadJobs();
    ASSERT_EQ(waiting.size(), 1U);
    EXPECT_EQ(waiting[0]->GetDescription(), L"g9");
    const auto held = client->FindRecord(waiting[0]);
    EXPECT_FALSE(held->IsEmpty());
    EXPECT_TRUE(held->IsUploadPending());
}

TEST_F(SharedStoreTest, AStoreHeldAtSignInDropsNothingAndSaysWhoHoldsIt) {
    const auto upload =
        Logic::PrepareUploadMedia(core::from_path(photo), core::utf8_to_wide(alice.uid), L"g-3");
    const auto trace = Logic::BeginUploadJournal(*client, *upload.Media);
    ASSERT_NE(trace, nullptr);
    const auto copies = Copies(*trace);
    Age(copies);
    const std::string file = core::wide_to_utf8(client->GetCacheDatabase()->GetDatabasePath());
    lumivale::test::WaitForQueuedJobs();
    clientProvider->ResetUserContext();
    client.reset();

    // The client starts again while another program holds the store.
    StoreHolder holder(file);
    ASSERT_TRUE(holder.Held());
    lumivale_test::LogCapture log;
    client = lumivale::test::SignIn(clientProvider, alice.uid, alice.password);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(lumivale::test::StartAsTheProgramStarts(client, clientProvider));
    // One wait for the hold, not one for each of the sign-in's many operations.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3 * Logic::CacheDB::DefaultWait);
    const std::wstring told = client->GetStoreBusyNote();
    EXPECT_NE(told.find(L", process " + std::to_wstring(holder.Pid()) + L")"), std::wstring::npos)
        << core::wide_to_utf8(told) << core::wide_to_utf8(log.Text());
    std::vector<std::wstring> texts;
    for (const auto& event : clientProvider->Events<Logic::Event::RecordPutFailed>()) {
        texts.push_back(event.GetMessage());
    }
    EXPECT_EQ(texts, std::vector<std::wstring>{told});
    EXPECT_TRUE(AllThere(copies));

    // Once it lets go, the next start offers the photo with its copies, and says nothing more.
    holder.Release();
    lumivale::test::WaitForQueuedJobs();
    clientProvider->ResetUserContext();
    client.reset();
    clientProvider->ClearRecords();
    client = lumivale::test::SignIn(clientProvider, alice.uid, alice.password);
    ASSERT_TRUE(lumivale::test::StartAsTheProgramStarts(client, clientProvider));
    EXPECT_TRUE(client->GetStoreBusyNote().empty());
    EXPECT_TRUE(clientProvider->Events<Logic::Event::RecordPutFailed>().empty());
    const auto held = client->FindRecord(trace);
    EXPECT_FALSE(held->IsEmpty());
    EXPECT_TRUE(held->IsUploadPending());
    EXPECT_TRUE(AllThere(copies));
}

}  // namespace
