// Photo files fetched into the account's store against the local service: only a reply that is a
// whole picture is kept as the photo; anything else leaves no file behind; the photo the slideshow
// waits for is fetched ahead of the jobs already queued; a photo that another program sharing the
// store removed from it is never shown; the clean-ups leave a running download's files.
#include <filesystem>
#include <future>

#include "engine/graphics/image_services/image_scaler.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/io_req_manager.h"
#include "logic/account/jobs/record_jobs.h"
#include "logic/model/base_record.h"
#include "logic/model/path_rules.h"
#include "logic/model/record_stream_type.h"
#include "logic/store/image_services.h"
#include "logic/store/record_cache.h"
#include "tests/controller/signed_in.h"
#include "tests/support/service_fixture.h"
#include "tests/support/waits.h"

namespace {

namespace fs = std::filesystem;
using lumivale::test::RecordingProvider;

class FetchedFilesTest : public lumivale::test::ServiceEndpointsTest {
protected:
    void SetUp() override {
        ServiceEndpointsTest::SetUp();
        lumivale::imaging::InstallImageScaler();
        alice = service.add_account("alice@example.org", "secret");
        guid = service.add_photo(alice.uid, "Beach");
        context = lumivale::test::SignIn(provider, alice.uid, alice.password);
        ASSERT_TRUE(Logic::RecordRefreshIOReq(core::utf8_to_wide(alice.uid), provider).Execute());
        for (const auto& [owner, records] : context->GetRecords()->CopyRecords()) {
            for (const auto& held : records) {
                if (held->GetGuid() == core::utf8_to_wide(guid)) {
                    record = held;
                }
            }
        }
        ASSERT_TRUE(record);
    }
    void TearDown() override {
        provider->ResetUserContext();
        Logic::SetImageScaler({});
        ServiceEndpointsTest::TearDown();
    }

    lumivale::test::TestAccount alice;
    std::string guid;
    std::shared_ptr<RecordingProvider> provider = RecordingProvider::Create();
    std::shared_ptr<Logic::UserContext> context;
    std::shared_ptr<Logic::Record> record;
};

TEST_F(FetchedFilesTest, OnlyAWholePictureIsKeptAsThePhoto) {
    const std::string photo = service.store().with(
        [&](lumivale::service::State& state) { return state.media.at(guid).files.at("original"); });
    const struct {
        const char* name;
        std::string body;
        bool kept;
    } cases[] = {
        {"bytes that are no picture", std::string(64 * 1024, '\xff'), false},
        {"a photo cut off halfway", photo.substr(0, photo.size() / 2), false},
        {"the photo", photo, true},
    };
    const auto stream = record->GetStream(Logic::RecordStreamType::Original);
    const fs::path file = core::to_path(stream->GetLocalLink());
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        service.reply_with("/storage/", row.body, 200, 1);
        const std::wstring link = stream->GetLink();
        EXPECT_EQ(!link.empty(), row.kept);
        EXPECT_EQ(fs::exists(file), row.kept);
        // Nothing but the photo is left in its folder.
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(file.parent_path())) {
            ++entries;
        }
        EXPECT_EQ(entries, row.kept ? 1u : 0u);
    }
}

// A download holds its files while it writes them: the start's clean-up of downloads cut short and
// the photo files' clean-up, run while the photo trickles in, leave them, and the photo is kept.
TEST_F(FetchedFilesTest, TheCleanUpsLeaveTheFilesOfARunningDownload) {
    const std::string photo = service.store().with(
        [&](lumivale::service::State& state) { return state.media.at(guid).files.at("original"); });
    auto trickle = service.fault_for(lumivale::test::FaultKind::trickle, "/storage/", 1);
    trickle.piece = photo.size() / 8 + 1;
    trickle.every = std::chrono::milliseconds(400);
    service.add_fault(trickle);
    const auto stream = record->GetStream(Logic::RecordStreamType::Original);
    const fs::path folder = core::to_path(stream->GetLocalLink()).parent_path();
    const auto parts = [&] {
        std::vector<fs::path> found;
        std::error_code error;
        for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
             entry.increment(error)) {
            if (Logic::IsDownloadPartName(core::from_path(entry->path().filename()))) {
                found.push_back(entry->path());
            }
        }
        return found;
    };
    auto link = std::async(std::launch::async, [&] { return stream->GetLink(); });
    ASSERT_TRUE(lumivale::test::WaitUntil([&] {
        return !parts().empty() ||
               link.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    Logic::RecordLocalCache::RemoveAbandonedParts(context->GetStorageFolder());
    context->GetRecords()->RemoveOrphaned(
        context->GetCacheDatabase().get(),
        fs::file_time_type::clock::now() + Logic::RecordLocalCache::OrphanGrace * 2);
    EXPECT_FALSE(link.get().empty()) << "the download was broken off";
    EXPECT_TRUE(fs::exists(core::to_path(stream->GetLocalLink())));
    EXPECT_TRUE(parts().empty());
}

// A job that holds the queue's worker until released.
class HeldJob : public Logic::IOReq {
public:
    std::promise<void> started;
    std::promise<void> release;

protected:
    bool DoExecute() override {
        started.set_value();
        release.get_future().wait();
        return true;
    }
};

// After a sign-in the queue holds work that reads whole lists (a friend's photos, the notification
// poll's senders, the upload look-ups); the first slide must not wait behind it. The fetch the
// slideshow asks for runs next after the job running now, before the list read queued first.
TEST_F(FetchedFilesTest, TheSlideshowsPhotoIsFetchedAheadOfTheQueuedJobs) {
    const auto queue = Logic::IOReqManager::instance();
    const auto held = std::make_shared<HeldJob>();
    auto started = held->started.get_future();
    queue->Add(held);
    ASSERT_EQ(started.wait_for(std::chrono::milliseconds(lumivale::test::kHangGuardMs)),
              std::future_status::ready);
    provider->ClearRecords();
    queue->Add(
        std::make_shared<Logic::RecordRefreshIOReq>(core::utf8_to_wide(alice.uid), provider));
    Logic::QueueSlideFetch(provider, record->GetStream(Logic::RecordStreamType::Original));
    held->release.set_value();

    const auto outcomes = [&] {
        std::vector<std::wstring> names;
        for (const auto& name : provider->EventNames()) {
            if (name == L"RecordStreamGetSucceeded" || name == L"RecordRefreshSucceeded") {
                names.push_back(name);
            }
        }
        return names;
    };
    ASSERT_TRUE(lumivale::test::WaitUntil([&] { return outcomes().size() == 2; }));
    EXPECT_EQ(outcomes(),
              (std::vector<std::wstring>{L"RecordStreamGetSucceeded", L"RecordRefreshSucceeded"}));
}

// Another program sharing the store (the screensaver beside the client) reads the owner's list,
// finds the photo gone and removes it from the store, rows and files, though it never held it.
// This program, which still holds it, never shows it again: the fetch of its slide drops it
// without asking the service, and the views listing it are told.
TEST_F(FetchedFilesTest, APhotoAnotherProgramRemovedFromTheStoreIsNeverShown) {
    const auto stream = record->GetStream(Logic::RecordStreamType::Original);
    ASSERT_FALSE(stream->GetLink().empty()) << "fetched and shown once";
    const auto other = RecordingProvider::Create();
    const auto otherContext = lumivale::test::SignIn(other, alice.uid, alice.password);
    ASSERT_TRUE(otherContext->GetRecords()->IsEmpty());
    service.store().with([&](lumivale::service::State& state) { state.erase_media(guid); });
    ASSERT_TRUE(Logic::RecordRefreshIOReq(core::utf8_to_wide(alice.uid), other).Execute());
    EXPECT_FALSE(fs::exists(core::to_path(stream->GetLocalLink())));
    EXPECT_TRUE(otherContext->GetCacheDatabase()->LoadRecords().empty());
    other->ResetUserContext();

    service.clear_requests();
    provider->ClearRecords();
    EXPECT_FALSE(Logic::RecordStreamGetIOReq(provider, stream).Execute());
    EXPECT_TRUE(service.requests_to("").empty()) << "the service is not asked";
    EXPECT_TRUE(context->FindRecord(record)->IsEmpty());
    const auto told = provider->Events<Logic::Event::RecordsGone>();
    ASSERT_EQ(told.size(), 1U);
    ASSERT_EQ(told[0].GetRecords().size(), 1U);
    EXPECT_EQ(told[0].GetRecords()[0], record);
    EXPECT_EQ(provider->Count<Logic::Event::RecordStreamGetFailed>(), 1U);
}

}  // namespace
