// A command-line upload killed after the service committed its photo and before the command noted
// the commit leaves a trace with a reservation and no commit mark. A start of the client finds the
// photo by that reservation and records it as finished, while another writer of the shared store
// (the start's own listing, the screensaver's sign-in) may store the listed record of the same
// photo: before the start looks, while it decides (its write held until the trace's copy is gone),
// or not at all. In every case the store keeps one finished record of the photo, which names the
// file it came from, no trace waits, and the same command run again confirms the photo instead of
// sending a second copy.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/db/database.h"
#include "core/text.h"
#include "engine/graphics/image_services/image_scaler.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/upload_journal.h"
#include "logic/model/record.h"
#include "logic/model/record_stream.h"
#include "logic/model/record_stream_type.h"
#include "logic/store/cache_database.h"
#include "tests/controller/signed_in.h"
#include "tests/controller/waiting_uploads.h"
#include "tests/support/queued_jobs.h"
#include "tests/support/service_fixture.h"
#include "tests/support/waits.h"
#include "tests/tools/cli_runner.h"

namespace {

namespace fs = std::filesystem;
using lumivale::test::RecordingProvider;

// When the other writer stores the listed record of the photo.
enum class OtherWriter { Never, BeforeTheLookUp, WhileTheStartDecides };

// Another program's write of the store, left open: the listed record of the photo `guid`, of the
// same kind and owner as the trace `trace`, inserted but not committed until Commit.
class HeldListingWrite {
public:
    HeldListingWrite(const std::wstring& file, const std::wstring& guid, const std::wstring& trace)
        : db_(core::wide_to_utf8(file).c_str()) {
        db_.set_busy_timeout(60000);
        db_.execute("BEGIN IMMEDIATE;");
        core::db::statement insert(
            "INSERT INTO user_records (record_mime_type_id, record_user_id, record_guid, "
            "record_description) SELECT record_mime_type_id, record_user_id, ?, '' FROM "
            "user_records WHERE record_guid = ?;",
            db_);
        insert.bind_text(1, core::wide_to_utf8(guid));
        insert.bind_text(2, core::wide_to_utf8(trace));
        insert.execute();
    }
    void Commit() { db_.execute("COMMIT;"); }

private:
    core::db::database db_;
};

class UploadFinishRaceTest : public lumivale::test::ServiceEndpointsTest,
                             public ::testing::WithParamInterface<OtherWriter> {
protected:
    void SetUp() override {
        ServiceEndpointsTest::SetUp();
        lumivale::imaging::InstallImageScaler();
        account = service.add_account("finish-race@example.org", "secret");
        folder = lumivale::test::PrivateHome() / "finish-race";
        fs::create_directories(folder);
        file = folder / "race.jpg";
        std::ofstream(file, std::ios::binary) << lumivale::test::Service::jpeg(320, 240, 7);
    }
    void TearDown() override {
        lumivale::test::WaitForQueuedJobs();
        provider->ResetUserContext();
        Logic::SetImageScaler({});
        ServiceEndpointsTest::TearDown();
    }

    std::vector<std::string> Args() const {
        return {"--user", account.uid, "upload", file.string(), "Race title"};
    }

    // The photos of the file's name the service lists.
    std::vector<std::string> Listed() {
        std::vector<std::string> guids;
        for (const auto& item : service.store().media_of(account.uid)) {
            const auto name = item.attributes.find("original.name");
            if (name != item.attributes.end() && name->second == "race.jpg") {
                guids.push_back(item.guid);
            }
        }
        return guids;
    }

    lumivale::test::TestAccount account;
    fs::path folder;
    fs::path file;
    std::shared_ptr<RecordingProvider> provider = RecordingProvider::Create();
};

TEST_P(UploadFinishRaceTest, StartFinishesTheCommittedUploadOnceWhateverElseWritesTheStore) {
    // The command killed while the service holds its commit, which the service then carries out.
    service.fail(lumivale::test::FaultKind::stall, "/commitmedia", 1);
    {
        lumivale::test::CliChild child(Args(), account.password, folder);
        ASSERT_TRUE(service.wait_for_stalls(1));
        child.Kill();
    }
    service.clear_faults();
    service.release_stalls();
    ASSERT_TRUE(lumivale::test::WaitUntil([&] { return service.in_flight() == 0; }));
    const auto listed = Listed();
    ASSERT_EQ(listed.size(), 1U);
    const std::wstring guid = core::utf8_to_wide(listed.front());

    const auto context = lumivale::test::SignIn(provider, account.uid, account.password);
    const auto database = context->GetCacheDatabase();
    const auto traces = database->LoadUploadJobs();
    ASSERT_EQ(traces.size(), 1U);
    const auto& trace = traces.front();
    ASSERT_EQ(Logic::ReservedGuid(*trace), guid);
    ASSERT_FALSE(Logic::IsKnownCommitted(*trace));
    trace->SetFolder(context->GetStorageFolder());
    const fs::path copy =
        core::to_path(trace->GetStream(Logic::RecordStreamType::Original)->GetLocalLink());
    ASSERT_TRUE(fs::is_regular_file(copy));

    const OtherWriter other = GetParam();
    if (other == OtherWriter::BeforeTheLookUp) {
        HeldListingWrite(database->GetDatabasePath(), guid, trace->GetGuid()).Commit();
    }
    // The start's look-up is held at the title it gives the photo, the other program's write is
    // opened then, and it is committed once the start has taken the trace's copy away, that is,
    // once the start goes on to record the photo as finished.
    service.fail(lumivale::test::FaultKind::stall, "/xml/1.0/updatedescription", 1);
    context->RestoreUploadJobs();
    ASSERT_TRUE(service.wait_for_stalls(1));
    std::unique_ptr<HeldListingWrite> write;
    if (other == OtherWriter::WhileTheStartDecides) {
        write =
            std::make_unique<HeldListingWrite>(database->GetDatabasePath(), guid, trace->GetGuid());
    }
    service.clear_faults();
    service.release_stalls();
    ASSERT_TRUE(lumivale::test::WaitUntil([&] { return !fs::exists(copy); }));
    if (write) {
        write->Commit();
        write.reset();
    }
    ASSERT_TRUE(lumivale::test::WaitForUploadLookUps(*context));
    lumivale::test::WaitForQueuedJobs();

    EXPECT_TRUE(database->LoadUploadJobs().empty());
    int finished = 0;
    for (const auto& record : database->LoadRecords()) {
        if (core::to_path(record->GetAttribute(Logic::SourceAttribute)) ==
            file.lexically_normal()) {
            ++finished;
            EXPECT_EQ(record->GetGuid(), guid);
        }
    }
    EXPECT_EQ(finished, 1) << "the finished record no longer names the file it came from";

    // The same command run again finds the photo instead of sending it again.
    const auto again = lumivale::test::CliChild(Args(), account.password, folder).Wait();
    EXPECT_NE(again.out.find("Uploaded race.jpg as " + core::wide_to_utf8(guid)), std::string::npos)
        << again.out << again.err;
    EXPECT_EQ(Listed().size(), 1U) << "a second copy was sent";
    for (const auto& item : service.store().media_of(account.uid)) {
        EXPECT_EQ(item.description, "Race title");
    }
}

INSTANTIATE_TEST_SUITE_P(OtherWriters, UploadFinishRaceTest,
                         ::testing::Values(OtherWriter::Never, OtherWriter::BeforeTheLookUp,
                                           OtherWriter::WhileTheStartDecides),
                         [](const ::testing::TestParamInfo<OtherWriter>& writer) {
                             switch (writer.param) {
                                 case OtherWriter::Never:
                                     return "Never";
                                 case OtherWriter::BeforeTheLookUp:
                                     return "BeforeTheLookUp";
                                 case OtherWriter::WhileTheStartDecides:
                                     break;
                             }
                             return "WhileTheStartDecides";
                         });

}  // namespace
