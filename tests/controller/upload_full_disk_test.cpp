// "Upload Photos Now" while the disk under the account's store is full: the service commits the
// waiting photo, but nothing of that can be written here (the store answers "database or disk is
// full" and the photo's files cannot be copied). The photo is known here as on the service but
// not recorded; My Photos shows it once and counts it once, also when space comes back and the
// account signs in again or the program starts again, which then records the finish instead of
// offering the trace again.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/graphics/image_services/image_scaler.h"
#include "interop/endpoints.h"
#include "logic/account/context/record_stream_auto_filter.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/account_login.h"
#include "logic/account/jobs/record_put.h"
#include "logic/account/jobs/upload_journal.h"
#include "logic/model/record.h"
#include "logic/model/record_stream_type.h"
#include "logic/store/cache_database.h"
#include "logic/store/upload_media.h"
#include "tests/controller/signed_in.h"
#include "tests/controller/waiting_uploads.h"
#include "tests/support/full_disk.h"
#include "tests/support/service_fixture.h"

namespace {

namespace fs = std::filesystem;

class UploadFullDiskTest : public ::testing::Test {
protected:
    void SetUp() override {
        service.export_environment();
        Interop::ResetEndpoints();
        lumivale::imaging::InstallImageScaler();
    }
    void TearDown() override {
        lumivale::test::WaitForQueuedJobs();
        provider->ResetUserContext();
        Logic::SetImageScaler({});
        Interop::ResetEndpoints();
        lumivale::test::Service::clear_environment();
    }

    std::wstring Photo(const std::string& name, unsigned seed) const {
        return lumivale::test::HomePhoto(name, seed);
    }

    // My Photos' tiles (the account's "thumb" streams) and its count (the profile's uploaded).
    static std::size_t Tiles(Logic::UserContext& context) {
        const Logic::RecordStreamAutoFilter filter(context.GetUid(), Logic::RecordStreamType::Thumb,
                                                   0, std::weak_ptr<Logic::IRecordCacheProvider>());
        return context.GetRecordStreams(filter).size();
    }
    static int Counted(Logic::UserContext& context) {
        const auto profile = context.GetProfile();
        return profile ? profile->Uploaded : -1;
    }

    // Every SQLite file of the test's home; connections opened from now on are watched.
    lumivale::test::FullDisk disk{lumivale::test::PrivateHome().string()};
    // Photo ids without "/": the first photo's stored files are named "m-0001.jpg".
    lumivale::test::Service service{{.plain_ids = true}};
    std::shared_ptr<lumivale::test::RecordingProvider> provider =
        lumivale::test::RecordingProvider::Create();
};

TEST_F(UploadFullDiskTest, APhotoTheStoreCouldNotRecordIsShownOnceAndRecordedLater) {
    // Space comes back, then the same program signs in again (the connection came back), or the
    // program is started again (nothing it knew in memory is left).
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "restarted" : "signed in again");
        const std::string guid8 = restart ? "m-0002" : "m-0001";
        const std::wstring guid = core::utf8_to_wide(guid8);
        const auto account = service.add_account(
            std::string(restart ? "restart" : "again") + "-full@example.org", "secret");
        provider->ClearRecords();
        auto context = lumivale::test::SignIn(provider, account.uid, account.password);
        ASSERT_TRUE(lumivale::test::StartAsTheProgramStarts(context, provider));
        const auto made =
            Logic::PrepareUploadMedia(Photo("full-" + guid8 + ".jpg", restart ? 2 : 1),
                                      core::utf8_to_wide(account.uid), L"Full title");
        const auto waiting = Logic::BeginUploadJournal(*context, *made.Media);
        ASSERT_NE(waiting, nullptr);
        context->AddRecord(waiting);
        const std::wstring traceGuid = waiting->GetGuid();
        ASSERT_EQ(Tiles(*context), 1U);
        const int counted = Counted(*context);

        // The disk is full: the store's writes fail, and so do the copies of the photo's files
        // (their names are taken, as no space is left for them).
        const fs::path storage = core::to_path(context->GetStorageFolder());
        for (const char* kind : {"original", "thumb"}) {
            fs::create_directories(storage / kind / (guid8 + ".jpg"));
        }
        disk.Fill();
        Logic::RecordPutIOReq(provider, waiting).Execute();
        ASSERT_EQ(provider->Count<Logic::Event::RecordPutSucceeded>(), 1U);
        const auto listed = service.store().media_of(account.uid);
        ASSERT_EQ(listed.size(), 1U);
        ASSERT_EQ(listed.front().guid, guid8);
        auto database = context->GetCacheDatabase();
        ASSERT_FALSE(database->HasFinishedRecord(guid));
        ASSERT_EQ(database->LoadUploadJobs().size(), 1U) << "the trace is left in the store";

        // Said as on the service but not recorded here; shown and counted once.
        EXPECT_TRUE(context->IsUnrecorded(guid));
        EXPECT_EQ(
            provider->Events<Logic::Event::RecordPutSucceeded>().front().GetRecord()->GetGuid(),
            guid);
        EXPECT_EQ(Tiles(*context), 1U);
        EXPECT_EQ(Counted(*context), counted + 1);

        // Space comes back: the finish is recorded, the trace and its copies go, and nothing is
        // offered or sent again.
        disk.Free();
        for (const char* kind : {"original", "thumb"}) {
            fs::remove_all(storage / kind / (guid8 + ".jpg"));
        }
        if (restart) {
            lumivale::test::WaitForQueuedJobs();
            provider->ResetUserContext();
            context.reset();
            provider->ClearRecords();
            context = lumivale::test::SignIn(provider, account.uid, account.password);
            database = context->GetCacheDatabase();
        }
        service.clear_requests();
        ASSERT_TRUE(lumivale::test::StartAsTheProgramStarts(context, provider));
        EXPECT_TRUE(lumivale::test::OfferedUploads(*context).empty());
        EXPECT_EQ(Tiles(*context), 1U);
        EXPECT_EQ(Counted(*context), counted + 1);
        EXPECT_TRUE(database->HasFinishedRecord(guid));
        EXPECT_TRUE(database->LoadUploadJobs().empty());
        EXPECT_FALSE(context->IsUnrecorded(guid));
        EXPECT_FALSE(fs::exists(storage / "original" /
                                (core::to_path(traceGuid).filename().string() + ".jpg")));
        EXPECT_TRUE(service.requests_to("/putmedia").empty());
        const auto after = service.store().media_of(account.uid);
        ASSERT_EQ(after.size(), 1U);
        EXPECT_EQ(after.front().description, "Full title");
        lumivale::test::WaitForQueuedJobs();
        provider->ResetUserContext();
    }
}

}  // namespace
