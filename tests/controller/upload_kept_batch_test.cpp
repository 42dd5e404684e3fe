// The file beside the store that keeps a batch's traces until they are in the store: its text is
// read back exactly and anything else is refused with the line and what is wrong; a batch a live
// program still holds is never folded by another program's start, and one whose program let go
// of it without writing it (killed, or its context dropped) is folded once, each photo a waiting
// upload with the batch's title, the file gone afterwards; a photo already in the store is not
// folded a second time.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/graphics/image_services/image_scaler.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/account_login.h"
#include "logic/account/jobs/record_put.h"
#include "logic/account/jobs/upload_batch.h"
#include "logic/account/jobs/upload_batch_file.h"
#include "logic/account/jobs/upload_journal.h"
#include "logic/model/record.h"
#include "logic/store/cache_database.h"
#include "tests/controller/signed_in.h"
#include "tests/controller/waiting_uploads.h"
#include "tests/support/service_fixture.h"

namespace {

namespace fs = std::filesystem;
using lumivale::test::RecordingProvider;

TEST(KeptBatchText, IsReadBackExactlyAndAnythingElseIsRefusedByLine) {
    const Logic::KeptBatchText batch{
        L"Tab\there, line\nthere, return\r, back\\slash \u00e9",
        {{L"/o@example.org/2026-12-15/photo/a", L"/home/o/Pictures/a\tb.jpg"},
         {L"/o@example.org/2026-12-15/photo/b", L"/home/o/new\nline\\c\r.jpg"}},
        {L"/o@example.org/2026-12-15/photo/c\td"}};
    const auto read = Logic::ReadKeptBatch(Logic::WriteKeptBatch(batch), L"o@example.org");
    EXPECT_EQ(read.Title, batch.Title);
    ASSERT_EQ(read.Photos.size(), 2U);
    for (std::size_t index = 0; index < 2; ++index) {
        EXPECT_EQ(read.Photos[index].Guid, batch.Photos[index].Guid);
        EXPECT_EQ(read.Photos[index].Source, batch.Photos[index].Source);
    }
    EXPECT_EQ(read.Cancelled, batch.Cancelled);

    const std::string head = "lumivale-upload-batch 1\ntitle\tT\n";
    const std::string photo = "photo\t/o@example.org/d/photo/x\t/a.jpg\n";
    struct Case {
        const char* what;
        std::string text;
        const char* named;  // what the refusal names
    };
    const Case cases[] = {
        {"another header", "lumivale-upload-batch 2\ntitle\tT\nend\n", "line 1: not the header"},
        {"no end line", head + photo, "no end line"},
        {"a last line without its end", head + photo + "end", "has no end"},
        {"text after the end", head + "end\n" + photo, "line 4: text after the end"},
        {"a photo of another account", head + "photo\t/p@example.org/d/photo/x\t/a.jpg\nend\n",
         "line 3: a photo's id is not one of the account's"},
        {"an id that is only the account", head + "photo\t/o@example.org/\t/a.jpg\nend\n",
         "not one of the account's"},
        {"a cancelled photo of another account",
         head + "cancelled\t/p@example.org/d/photo/x\nend\n",
         "line 3: a photo's id is not one of the account's"},
        {"a cancelled photo before the title",
         "lumivale-upload-batch 1\ncancelled\t/o@example.org/d/photo/x\nend\n",
         "line 2: an unknown or misplaced line"},
        {"a relative source", head + "photo\t/o@example.org/d/photo/x\ta.jpg\nend\n",
         "line 3: a photo's source is not an absolute path"},
        {"an unknown escape", head + "photo\t/o@example.org/d/photo/x\t/a\\q.jpg\nend\n",
         "line 3: an unknown escape"},
        {"a photo before the title", "lumivale-upload-batch 1\n" + photo + "end\n",
         "line 2: an unknown or misplaced line"},
        {"a missing field", head + "photo\t/o@example.org/d/photo/x\nend\n", "line 3"},
        {"a raw carriage return", head + "photo\t/o@example.org/d/photo/x\t/a\r.jpg\nend\n",
         "line 3: a carriage return"},
        {"not UTF-8", head + "photo\t/o@example.org/d/photo/\xff\t/a.jpg\nend\n", "not UTF-8"},
        {"a field too long",
         head + "photo\t/o@example.org/d/photo/x\t/" + std::string(40 * 1024, 'a') + "\nend\n",
         "line 3: a field is longer than"},
        {"longer than a kept batch", head + std::string(Logic::MaxKeptBatchBytes, '\n'),
         "longer than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            Logic::ReadKeptBatch(c.text, L"o@example.org");
            ADD_FAILURE() << "read";
        } catch (const core::invalid_operation_exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
    }
}

class KeptBatchTest : public lumivale::test::ServiceEndpointsTest {
protected:
    void SetUp() override {
        ServiceEndpointsTest::SetUp();
        lumivale::imaging::InstallImageScaler();
        static int accounts = 0;
        account = service.add_account("kept-batch-" + std::to_string(accounts++) + "@example.org",
                                      "secret");
        client = lumivale::test::SignIn(clientProvider, account.uid, account.password);
        other = lumivale::test::SignIn(otherProvider, account.uid, account.password);
        client->GetCacheDatabase()->LoadUploadJobs();  // the file exists from the first use
        for (const char* name : {"k-1.jpg", "k-2.jpg"}) {
            const fs::path file = lumivale::test::PrivateHome() / "kept" / name;
            fs::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << lumivale::test::Service::jpeg(64, 48, 3);
            files.push_back(core::from_path(file));
        }
    }
    void TearDown() override {
        clientProvider->ResetUserContext();
        otherProvider->ResetUserContext();
        Logic::SetImageScaler({});
        ServiceEndpointsTest::TearDown();
    }

    // The batch of `files` written to the store, and then kept beside it as a program killed
    // before it removed its file leaves it; the kept file's path.
    fs::path KeepStoredBatch() {
        auto batch = std::make_shared<Logic::UploadBatch>(files, L"Kept");
        batch->WriteRecords(*client);
        EXPECT_TRUE(KeptFiles().empty());
        const auto stored = client->GetCacheDatabase()->LoadUploadJobs();
        EXPECT_EQ(stored.size(), 2U);
        Logic::KeptBatchText text{L"Kept", {}, {}};
        for (const auto& record : stored) {
            text.Photos.push_back(
                {record->GetGuid(), record->GetAttribute(Logic::SourceAttribute)});
        }
        const fs::path store = core::to_path(client->GetCacheDatabase()->GetDatabasePath());
        const fs::path kept = store.string() + ".batch-left";
        std::ofstream(kept, std::ios::binary) << Logic::WriteKeptBatch(text);
        return kept;
    }
    // The kept batches beside the account's store.
    std::vector<fs::path> KeptFiles() const {
        std::vector<fs::path> kept;
        const fs::path store = core::to_path(client->GetCacheDatabase()->GetDatabasePath());
        for (const auto& entry : fs::directory_iterator(store.parent_path())) {
            if (entry.path().filename().string().find(".batch-") != std::string::npos) {
                kept.push_back(entry.path());
            }
        }
        return kept;
    }
    std::vector<std::wstring> WaitingSources() const {
        std::vector<std::wstring> sources;
        for (const auto& record : client->GetCacheDatabase()->LoadUploadJobs()) {
            EXPECT_EQ(record->GetDescription(), L"Kept");
            sources.push_back(record->GetAttribute(Logic::SourceAttribute));
        }
        std::sort(sources.begin(), sources.end());
        return sources;
    }

    lumivale::test::TestAccount account;
    std::vector<std::wstring> files;
    std::shared_ptr<RecordingProvider> clientProvider = RecordingProvider::Create();
    std::shared_ptr<RecordingProvider> otherProvider = RecordingProvider::Create();
    std::shared_ptr<Logic::UserContext> client;
    std::shared_ptr<Logic::UserContext> other;
};

TEST_F(KeptBatchTest, ABatchIsFoldedOnlyOnceItsProgramLetGoWithoutWritingIt) {
    auto batch = std::make_shared<Logic::UploadBatch>(files, L"Kept");
    batch->KeepTraces(*client);
    ASSERT_EQ(KeptFiles().size(), 1U);
    // Still the client's: another program's start leaves it, as does the client's own.
    EXPECT_EQ(Logic::FoldKeptBatches(*other), 0U);
    EXPECT_EQ(Logic::FoldKeptBatches(*client), 0U);
    EXPECT_EQ(KeptFiles().size(), 1U);
    EXPECT_TRUE(WaitingSources().empty());

    batch.reset();  // the context dropped without the write, as a kill drops it
    EXPECT_EQ(Logic::FoldKeptBatches(*other), 2U);
    EXPECT_TRUE(KeptFiles().empty());
    EXPECT_EQ(WaitingSources(), files);
    EXPECT_EQ(Logic::FoldKeptBatches(*client), 0U);
    EXPECT_EQ(WaitingSources(), files);
}

// Killed after the traces were in the store, before the file went: the photos are not folded in
// a second time, and the file goes.
TEST_F(KeptBatchTest, APhotoAlreadyInTheStoreIsNotFoldedAgain) {
    KeepStoredBatch();

    EXPECT_EQ(Logic::FoldKeptBatches(*other), 0U);
    EXPECT_TRUE(KeptFiles().empty());
    EXPECT_EQ(WaitingSources(), files);
}

// Killed after the traces were in the store, before the file went; the photos were uploaded since
// (by the program that was running beside it): the next start folds neither in again.
TEST_F(KeptBatchTest, APhotoFinishedSinceIsNotFoldedAgain) {
    const fs::path kept = KeepStoredBatch();
    // Still held by the program that wrote it while the other one starts and uploads them.
    const int held = ::open(kept.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    ASSERT_TRUE(lumivale::test::StartAsTheProgramStarts(other, otherProvider));
    for (const auto& record : lumivale::test::OfferedUploads(*other)) {
        Logic::RecordPutIOReq(otherProvider, record).Execute();
    }
    ::close(held);  // killed
    ASSERT_EQ(service.store().media_of(account.uid).size(), 2U);
    ASSERT_TRUE(WaitingSources().empty());

    EXPECT_EQ(Logic::FoldKeptBatches(*client), 0U);
    EXPECT_TRUE(KeptFiles().empty());
    EXPECT_TRUE(WaitingSources().empty());
    EXPECT_EQ(service.store().media_of(account.uid).size(), 2U);
}

// A file that is no kept batch is left as it is, and the others are still folded.
TEST_F(KeptBatchTest, AnUnreadableFileIsLeftAndTheOthersAreFolded) {
    const fs::path store = core::to_path(client->GetCacheDatabase()->GetDatabasePath());
    const fs::path bad = store.string() + ".batch-bad";
    std::ofstream(bad, std::ios::binary) << "not a kept batch\n";
    auto batch = std::make_shared<Logic::UploadBatch>(files, L"Kept");
    batch->KeepTraces(*client);
    batch.reset();

    EXPECT_EQ(Logic::FoldKeptBatches(*other), 2U);
    EXPECT_EQ(KeptFiles(), std::vector<fs::path>{bad});
    EXPECT_EQ(WaitingSources(), files);
}

// A kept photo whose file is gone by the next sign-in is named to the user with its file's path,
// never folded in; the batch's other photo waits and the kept file goes.
TEST_F(KeptBatchTest, APhotoWhoseFileIsGoneIsNamedAtTheNextSignIn) {
    auto batch = std::make_shared<Logic::UploadBatch>(files, L"Kept");
    batch->KeepTraces(*client);
    batch.reset();  // killed
    fs::remove(core::to_path(files[1]));

    ASSERT_TRUE(lumivale::test::StartAsTheProgramStarts(client, clientProvider));
    const auto failed = clientProvider->Events<Logic::Event::RecordPutFailed>();
    ASSERT_EQ(failed.size(), 1U);
    EXPECT_EQ(failed[0].GetFile(), L"k-2.jpg");
    EXPECT_EQ(failed[0].GetMessage(), Logic::KeptSourceGoneText(files[1]));
    EXPECT_NE(failed[0].GetMessage().find(files[1]), std::wstring::npos);
    EXPECT_TRUE(KeptFiles().empty());
    EXPECT_EQ(WaitingSources(), std::vector<std::wstring>{files[0]});
    EXPECT_EQ(lumivale::test::OfferedUploads(*client).size(), 1U);
}

// The screensaver shows no upload messages: a batch with a photo whose file is gone stays kept
// whole until a program that tells its user (the client) signs in.
TEST_F(KeptBatchTest, AProgramThatCannotTellLeavesAGonePhotoForOneThatCan) {
    auto batch = std::make_shared<Logic::UploadBatch>(files, L"Kept");
    batch->KeepTraces(*client);
    batch.reset();  // killed
    fs::remove(core::to_path(files[1]));

    Logic::UserContext::SetProgramTellsDroppedUploads(false);
    const bool signedIn = lumivale::test::StartAsTheProgramStarts(other, otherProvider);
    Logic::UserContext::SetProgramTellsDroppedUploads(true);
    ASSERT_TRUE(signedIn);
    EXPECT_TRUE(otherProvider->Events<Logic::Event::RecordPutFailed>().empty());
    EXPECT_EQ(KeptFiles().size(), 1U);
    EXPECT_TRUE(WaitingSources().empty());

    ASSERT_TRUE(lumivale::test::StartAsTheProgramStarts(client, clientProvider));
    const auto failed = clientProvider->Events<Logic::Event::RecordPutFailed>();
    ASSERT_EQ(failed.size(), 1U);
    EXPECT_EQ(failed[0].GetMessage(), Logic::KeptSourceGoneText(files[1]));
    EXPECT_TRUE(KeptFiles().empty());
    EXPECT_EQ(WaitingSources(), std::vector<std::wstring>{files[0]});
}

}  // namespace
