// The account context and its jobs against the local service: the guest's pending uploads moved
// into a new account only when their files arrived, one download for a file asked for twice at
// once, the files the stream job accepts, the liveness poll, galleries told apart by id, and
// counts that refreshes keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <latch>
#include <thread>

#include "logic/account/context/record_stream_auto_filter.h"
#include "logic/account/context/remote_record_stream.h"
#include "logic/account/jobs/account_jobs.h"
#include "logic/account/jobs/account_login.h"
#include "logic/account/jobs/friend_jobs.h"
#include "logic/account/jobs/io_req_scheduler.h"
#include "logic/account/jobs/record_jobs.h"
#include "logic/model/base_record.h"
#include "logic/store/guest_account.h"
#include "tests/context/context_world.h"
#include "tests/support/log_capture.h"

namespace {

namespace fs = std::filesystem;
using lumivale_test::FreshMediaFolder;
using lumivale_test::MakeAccountContext;
using lumivale_test::Seed;
using lumivale_test::W;

// The job threads stop before the program's static objects go.
class JobThreads : public ::testing::Environment {
public:
    void TearDown() override { Logic::ShutdownJobThreads(); }
};
// Namespace-scope initialisation makes the registration happen before main can run the tests, and
// the variable exists only to carry that call. GoogleTest takes ownership of the environment and
// deletes it, so nothing here may delete the pointer.
const auto* const kJobThreads = ::testing::AddGlobalTestEnvironment(new JobThreads);

// Parent folders are made first because ofstream does not create them. The stream is a temporary
// that closes at the end of its statement, so the bytes are written out before a caller looks for
// the file.
void WriteFile(const std::wstring& path, const std::string& bytes) {
    fs::create_directories(core::to_path(path).parent_path());
    std::ofstream(core::to_path(path), std::ios::binary) << bytes;
}

// A photo record waiting for upload, with both local streams.
std::shared_ptr<Logic::Record> PendingPhoto(const std::wstring& owner, const std::wstring& id) {
    // The id feeds both the guid and the original name: a1 gives local/photo/a1 and a1.jpg. A
    // second call with the same owner and id builds an equal-looking record, which the tests use
    // as a key to look up the stored one.
    auto record = std::make_shared<Logic::PhotoRecord>();
    record->SetGuid(L"local/photo/" + id);
    record->SetOwner(owner);
    record->SetAttribute(L"original.name", id + L".jpg");
    record->SetUploadPending(true);
    for (const auto* type : {&Logic::RecordStreamType::Original, &Logic::RecordStreamType::Thumb}) {
        auto stream = record->CreateStream(*type);
        record->AddStream(stream);
        stream->SetParent(std::shared_ptr<Logic::Record>(record));
    }
    return record;
}

class ContextTest : public lumivale_test::ContextTest {
protected:
    // GoogleTest builds a new fixture object for every test, so this initialiser runs again each
    // time and the exact event counts checked below do not carry over from an earlier test.
    std::shared_ptr<lumivale::test::RecordingProvider> provider =
        lumivale::test::RecordingProvider::Create();
};

TEST_F(ContextTest, GuestUploadsMoveOnlyWithTheirFiles) {
    const std::wstring guest = Logic::GetGuestLogin();
    // The account context made further down is handed neither this section nor its media folder,
    // so the guest's settings are saved before that context exists.
    auto guestSettings = std::make_shared<Logic::ConfigSection>(
        std::make_shared<Logic::User>(guest, Logic::GetGuestPassword()));
    guestSettings->MediaFolder = FreshMediaFolder();
    guestSettings->Save();
    const auto moved = PendingPhoto(guest, L"a1");
    const auto blocked = PendingPhoto(guest, L"a2");
    {
        // The block closes this database handle before the account context starts moving the
        // guest's uploads. The rows are read back later through a new handle.
        Logic::CacheDB guestDatabase(guestSettings);
        ASSERT_TRUE(guestDatabase.SaveRecords({moved, blocked}));
    }
    const Logic::RecordLocalCache guestStorage(guest, guestSettings->MediaFolder);
    // Both photos get both files, four in all, so the only difference between them is the obstacle
    // put in the account's folder below. A missing source file could not explain a2 staying
    // behind.
    for (const auto& record : {moved, blocked}) {
        for (const wchar_t* type : {L"original", L"thumb"}) {
            WriteFile(guestStorage.GetPath() + L"/" + type + L"/" + record->GetFileName(), "jpeg");
        }
    }

    const auto context = MakeAccountContext(provider, "alice@example.org", "secret");
    // Something that is no file stands where one of a2's files must go.
    fs::create_directories(core::to_path(context->GetStorageFolder() + L"/thumb/a2.jpg"));
    // The import is switched on before RestoreUploadJobs, the call whose outcome is checked. Only
    // a2's thumb is obstructed and the path of its original is free, so one file that cannot
    // arrive must be enough to keep the whole record with the guest.
    context->SetImportGuestUploads(true);
    context->RestoreUploadJobs();

    // The key is a new record carrying the new owner, so a hit shows that a1 now belongs to alice.
    // A miss comes back as an empty record rather than null, which is why IsEmpty is asked
    // directly on the result.
    const auto cached = context->FindRecord(PendingPhoto(L"alice@example.org", L"a1"));
    ASSERT_FALSE(cached->IsEmpty());
    EXPECT_TRUE(cached->IsUploadPending());
    EXPECT_TRUE(Logic::IsFetchedFile(context->GetStorageFolder() + L"/original/a1.jpg"));
    EXPECT_TRUE(context->FindRecord(PendingPhoto(L"alice@example.org", L"a2"))->IsEmpty());

    // The guest's database is opened afresh to see what is really stored. The two uploads must
    // split into one left here, a2, and one in the account's database, so none is lost and none is
    // queued twice.
    Logic::CacheDB guestDatabase(guestSettings);
    const auto left = guestDatabase.LoadUploadJobs();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.front()->GetGuid(), L"local/photo/a2");
    EXPECT_EQ(context->GetCacheDatabase()->LoadUploadJobs().size(), 1u);
}

TEST_F(ContextTest, AFileAskedForTwiceAtOnceIsDownloadedOnce) {
    service.store().add_account("alice@example.org", "secret");
    const std::string guid = service.add_photo("alice@example.org", "Beach");
    const auto context = MakeAccountContext(provider, "alice@example.org", "secret");
    provider->SetUserContext(context);
    auto media = std::make_shared<Interop::Media>(Interop::MediaMimeType::Photo());
    media->SetGuid(W(guid));
    media->SetOwnerUid(L"alice@example.org");
    const auto record = Logic::RecordAmazonS3Proxy::CreateRecord(media, provider, 3, 0);
    ASSERT_TRUE(context->AddRecord(record));
    const auto stream = record->GetStream(Logic::RecordStreamType::Original);
    // The setup may already have talked to the service; clearing here makes the counts below cover
    // the two GetLink calls alone.
    service.clear_requests();

    // The latch opens when both threads have arrived, so the two GetLink calls start as close
    // together as possible. Without it one thread could finish the download before the other
    // asked, and the test would prove nothing about simultaneous requests.
    std::latch start(2);
    // Each thread writes its own element and the main thread reads the other one only after join,
    // so the array needs no lock.
    std::wstring links[2];
    std::thread other([&] {
        start.arrive_and_wait();
        links[1] = stream->GetLink();
    });
    start.arrive_and_wait();
    links[0] = stream->GetLink();
    other.join();

    EXPECT_FALSE(links[0].empty());
    EXPECT_EQ(links[0], links[1]);
    EXPECT_TRUE(Logic::IsFetchedFile(links[0]));
    EXPECT_EQ(service.requests_to("/viewmedia").size(), 1u);
    std::size_t downloads = 0;
    for (const auto& request : service.requests()) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: /storage/x counts 1, while /viewmedia counts 0.
        downloads += request.path.rfind("/storage/", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(downloads, 1u);
    // Nothing is left beside the file.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry :
         fs::directory_iterator(core::to_path(links[0]).parent_path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

TEST_F(ContextTest, TheStreamJobAcceptsOnlyAFetchedFile) {
    service.store().add_account("alice@example.org", "secret");
    const std::string guid = service.add_photo("alice@example.org");
    const auto context = MakeAccountContext(provider, "alice@example.org", "secret");
    provider->SetUserContext(context);
    // Puts a remote photo into the account and hands back its thumb stream. The record is added to
    // the context before the lambda's own pointer to it ends.
    auto photo = [&](const std::wstring& id) {
        auto media = std::make_shared<Interop::Media>(Interop::MediaMimeType::Photo());
        media->SetGuid(id);
        media->SetOwnerUid(L"alice@example.org");
        auto record = Logic::RecordAmazonS3Proxy::CreateRecord(media, provider, 3, 0);
        context->AddRecord(record);
        return record->GetStream(Logic::RecordStreamType::Thumb);
    };
    const auto remote = photo(W(guid));

    EXPECT_TRUE(Logic::RecordStreamGetIOReq(provider, remote).Execute());
    EXPECT_EQ(provider->Count<Logic::Event::RecordStreamGetSucceeded>(), 1u);
    service.clear_requests();
    // A new job for the same stream must succeed without any request, because the first one has
    // already left a fetched file behind.
    EXPECT_TRUE(Logic::RecordStreamGetIOReq(provider, remote).Execute());
    EXPECT_TRUE(service.requests().empty());
}

// An empty photo id names no file, so its path would be the stream-type folder itself: such a
// photo is left out of the listing with one warning, and a record of it made by hand is never
// fetched: no request, nothing written in place of the folder.
TEST_F(ContextTest, APhotoIdThatNamesNoFileIsNeverFetched) {
    service.store().add_account("alice@example.org", "secret");
    const auto context = MakeAccountContext(provider, "alice@example.org", "secret");
    provider->SetUserContext(context);
    {
        const std::wstring id;
        // The capture has to exist before CreateRecord runs, or the warning would be logged
        // unseen.
        lumivale_test::LogCapture log;
        auto media = std::make_shared<Interop::Media>(Interop::MediaMimeType::Photo());
        media->SetGuid(id);
        media->SetOwnerUid(L"alice@example.org");
        EXPECT_EQ(Logic::RecordAmazonS3Proxy::CreateRecord(media, provider, 3, 0), nullptr) << id;
        const std::wstring warning = L"RecordAmazonS3Proxy, CreateRecord: the photo id '" + id +
                                     L"' names no file; the photo is left out.";
        const auto entries = log.Entries();
        // The entry must match in severity and in its full text, so rewording the warning in the
        // program means changing it here too. The count of exactly one catches a repeated warning
        // as well as a missing one.
        EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                                [&](const auto& entry) {
                                    return entry.severity == L"warning" && entry.message == warning;
                                }),
                  1)
            << id;
    }

    // CreateRecord refuses such a photo, so the record and its remote stream are put together by
    // hand: no guid is set, the folder is the account's, and the proxy wraps a plain stream made
    // by the record.
    auto nameless = std::make_shared<Logic::PhotoRecord>();
    nameless->SetOwner(L"alice@example.org");
    nameless->SetFolder(context->GetStorageFolder());
    auto stream = std::make_shared<Logic::RecordStreamAmazonS3Proxy>(
        provider, nameless->CreateStream(Logic::RecordStreamType::Original));
    nameless->AddStream(stream);
    stream->SetParent(std::shared_ptr<Logic::Record>(nameless));
    // The storage folder itself is made up front, so a missing parent folder cannot be the reason
    // why nothing appears under it.
    fs::create_directories(core::to_path(context->GetStorageFolder()));
    service.clear_requests();
    Logic::RecordStreamGetIOReq failing(provider, stream);
    EXPECT_FALSE(failing.Execute());
    EXPECT_EQ(provider->Count<Logic::Event::RecordStreamGetFailed>(), 1u);
    // The job fails without counting a retry, since asking again could not give the photo a file
    // name.
    EXPECT_EQ(failing.RetryCount, 0u);
    EXPECT_TRUE(service.requests().empty());
    EXPECT_FALSE(fs::exists(core::to_path(context->GetStorageFolder() + L"/original")));
}

// Told after the account context (observers are called in subscription order) that the
// connection is back.
class Reconnected : public lumivale_test::Settled {
public:
    using IEventObserver::OnEvent;
    // Only the return of the connection settles the wait. The event for going offline must be
    // passed over, or Wait would end at once with the wrong answer. The using declaration keeps
    // the base's other OnEvent overloads visible, which this override would otherwise hide.
    void OnEvent(const Logic::Event::ConnectionStateChangedEvent& event) override {
        if (event.GetIsConnected()) {
            Settle("online");
        }
    }
};

TEST_F(ContextTest, TheLivenessPollBringsTheConnectionBack) {
    const auto context = MakeAccountContext(provider, "alice@example.org", "secret");
    provider->SetUserContext(context);
    Reconnected observer;
    // Subscribed after the context is set, to be told after it, and before SetOffline, so that a
    // quick reconnection cannot be missed.
    provider->Subscribe(&observer);
    provider->SetOffline();
    // The result is kept instead of asserted at once: a failed ASSERT returns from the test, and
    // the provider would be left with a pointer to an observer that has gone out of scope.
    const bool back = observer.Wait().has_value();
    provider->Unsubscribe(&observer);
    ASSERT_TRUE(back) << "the connection never came back";
    // Offline first, then back: a poll that failed on a loaded machine may have said "offline"
    // once more in between, and one queued behind it may say "online" again.
    const auto states = provider->Events<Logic::Event::ConnectionStateChangedEvent>();
    // At least two events are required before going on, because front and begin() + 1 below are
    // valid only on a list that is not empty.
    ASSERT_GE(states.size(), 2u);
    EXPECT_FALSE(states.front().GetIsConnected());
    EXPECT_TRUE(std::any_of(states.begin() + 1, states.end(),
                            [](const auto& state) { return state.GetIsConnected(); }));
    // Back online the poll is no longer scheduled.
    EXPECT_FALSE(
        Logic::IOReqScheduler::instance()->Remove(std::make_shared<Logic::IsAliveIOReq>(provider)));
}

TEST_F(ContextTest, GalleriesWithOneTitleKeepEachOthersPhotos) {
    const auto context = MakeAccountContext(provider, "alice@example.org", "secret");
    provider->SetUserContext(context);
    // Both galleries share a title, and each photo carries that title as its owner, so g1 and g2
    // differ only in the gallery id and the guid made from it. A removal that went by title or
    // owner would take both photos.
    auto gallery = [&](const std::wstring& id) {
        auto value = std::make_shared<Logic::Gallery>(id);
        value->Title = L"Same";
        context->SaveGallery(value);
        auto media = std::make_shared<Interop::Media>(Interop::MediaMimeType::Photo());
        media->SetGuid(L"https://x/photo/" + id);
        media->SetGlid(id);
        media->SetOwnerUid(L"Same");
        context->AddRecord(Logic::RecordAmazonS3Proxy::CreateRecord(media, provider, 3, 0));
        return value;
    };
    const auto first = gallery(L"g1");
    gallery(L"g2");
    ASSERT_TRUE(context->RemoveGalleryRecords(first));
    // The filter selects by the shared name, so it would return both photos had none been removed.
    // One result with the id g2 shows that only the first gallery's photo went.
    Logic::RecordStreamAutoFilter same(L"Same", Logic::RecordStreamType::Original, 0, provider);
    const auto left = same.GetRecords();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.front()->GetRecord()->GetGlid(), L"g2");
}

TEST_F(ContextTest, RefreshesKeepThePhotoCounts) {
    // One friend, with three photos for the account and three for the friend, and no galleries:
    // hence the 3 expected in both counts.
    const auto world = Seed(service, 1, 3, 0);
    const auto context = MakeAccountContext(provider, world.uid, world.password);
    // The login is given both the context and the provider, while the refreshes below get the
    // provider alone. That is why this test makes no SetUserContext call of its own.
    ASSERT_TRUE(Logic::AccountLoginIOReq(context, provider).Execute());
    const std::wstring buddy = W(world.friends[0]);
    ASSERT_EQ(context->GetProfile()->Uploaded, 3);
    ASSERT_EQ(context->GetFriends()->Find(buddy).PhotoCount, 3);

    // Friends and profile are read from the context again after the refreshes, not through
    // pointers taken earlier, so the counts checked are those of whatever the refreshes left in
    // place.
    EXPECT_TRUE(Logic::FriendRefreshIOReq(provider).Execute());
    EXPECT_TRUE(Logic::AccountGetProfileIOReq(provider).Execute());
    EXPECT_EQ(context->GetProfile()->Uploaded, 3);
    EXPECT_EQ(context->GetFriends()->Find(buddy).PhotoCount, 3);
}

// A photo gone from the service leaves the account here, as a failed fetch or its owner's list
// tells: the fetch gives up at once (the service is not asked again) and the record goes; the
// owner's next list takes the other one away; a photo still waiting for its upload stays.
TEST_F(ContextTest, APhotoGoneFromTheServiceLeavesTheAccount) {
    auto& store = service.store();
    store.add_account("alice@example.org", "secret");
    store.add_account("bob@example.org", "secret");
    store.connect("alice@example.org", "bob@example.org");
    const std::string first = service.add_photo("alice@example.org", "One");
    const std::string second = service.add_photo("alice@example.org", "Two");
    const auto context = MakeAccountContext(provider, "bob@example.org", "secret");
    provider->SetUserContext(context);
    const std::wstring alice = L"alice@example.org";
    ASSERT_TRUE(Logic::RecordRefreshIOReq(alice, provider).Execute());
    // Reads alice's records anew at each call and returns them by value, so every check sees what
    // the jobs have done so far and a loop over the result is not disturbed by later removals.
    const auto held = [&] { return context->GetRecords()->CopyRecords()[alice]; };
    ASSERT_EQ(held().size(), 2u);
    const auto pending = PendingPhoto(L"bob@example.org", L"p1");
    ASSERT_TRUE(context->AddRecord(pending));
    // Both photos vanish at the service only. The context is not told, so it still holds two
    // records until a job finds out.
    store.with([&](lumivale::service::State& state) {
        state.erase_media(first);
        state.erase_media(second);
    });

    std::shared_ptr<Logic::RecordStream> stream;
    // The photo is looked up by guid, so the test does not depend on the order in which the list
    // arrived.
    for (const auto& record : held()) {
        if (record->GetGuid() == W(first)) {
            stream = record->GetStream(Logic::RecordStreamType::Original);
        }
    }
    ASSERT_NE(stream, nullptr);
    service.clear_requests();
    Logic::RecordStreamGetIOReq fetch(provider, stream);
    EXPECT_FALSE(fetch.Execute());
    EXPECT_TRUE(fetch.GiveUp);
    EXPECT_EQ(service.requests_to("/viewmedia").size(), 1u) << "asked once, never again";
    EXPECT_EQ(provider->Count<Logic::Event::RecordStreamGetFailed>(), 1u);
    // The failed fetch speaks for its own photo only: two records become one. The second is gone
    // from the service too, but remains here until the next list shows it.
    ASSERT_EQ(held().size(), 1u);
    EXPECT_EQ(held().front()->GetGuid(), W(second));

    ASSERT_TRUE(Logic::RecordRefreshIOReq(alice, provider).Execute());
    EXPECT_TRUE(held().empty()) << "the list no longer names the other one";
    // The service has never heard of p1, so bob's list lacks it just as alice's list lacked her
    // second photo. The pending upload is what must spare it from the same removal.
    ASSERT_TRUE(Logic::RecordRefreshIOReq(L"bob@example.org", provider).Execute());
    EXPECT_FALSE(context->FindRecord(pending)->IsEmpty()) << "a photo on its way up stays";
}

}  // namespace
