// The photo edit jobs against the local service: rotation (attributes in UTF-16 order), titles
// both ways, deletion with its two failure texts, photos waiting for their upload changed only
// here, and numbered batches of unseen photos (also of photos already held).
#include <filesystem>

#include "logic/account/context/record_stream_auto_filter.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/photo_jobs.h"
#include "logic/account/jobs/record_jobs.h"
#include "logic/model/base_record.h"
#include "logic/model/friend.h"
#include "logic/model/record.h"
#include "logic/model/record_stream.h"
#include "logic/model/record_stream_type.h"
#include "tests/controller/signed_in.h"
#include "tests/support/service_fixture.h"

namespace {

namespace fs = std::filesystem;
using lumivale::test::RecordingProvider;
namespace Ev = Logic::Event;

// Runs the photo jobs against the test service and compares what each leaves in three places: the
// events recorded by the provider, the service's store and the account context. SetUp has to add
// the account and its photo before it signs in and refreshes, because the refresh is what brings
// the photo into the context. It then clears the recorded events and requests, so that a test
// counts only its own. The tests share provider, context and record, and clear the recordings
// again between jobs where a count or the first event matters.
class PhotoJobsTest : public lumivale::test::ServiceEndpointsTest {
protected:
    void SetUp() override {
        ServiceEndpointsTest::SetUp();
        alice = service.add_account("alice@example.org", "secret");
        guid = service.add_photo(alice.uid, "Old title");
        context = lumivale::test::SignIn(provider, alice.uid, alice.password);
        Logic::RecordRefreshIOReq refresh(core::utf8_to_wide(alice.uid), provider);
        // A failed ASSERT ends SetUp, and the framework then skips the test body, so the tests can
        // use record without checking it for null.
        ASSERT_TRUE(refresh.Execute());
        record = Find(core::utf8_to_wide(guid));
        ASSERT_TRUE(record);
        provider->ClearRecords();
        service.clear_requests();
    }
    void TearDown() override {
        // The provider lets go of the account context while the base fixture is still up, the
        // reverse of the order in SetUp.
        provider->ResetUserContext();
        ServiceEndpointsTest::TearDown();
    }

    // Walks a copy of the context's records, owner by owner, and returns the first one with the
    // wanted guid, or null if there is none. The tests read null as the sign that a job has
    // removed the record.
    std::shared_ptr<Logic::Record> Find(const std::wstring& wanted) const {
        for (const auto& [owner, records] : context->GetRecords()->CopyRecords()) {
            for (const auto& held : records) {
                if (held->GetGuid() == wanted) {
                    return held;
                }
            }
        }
        return nullptr;
    }

    std::shared_ptr<Logic::RecordStream> Original() const {
        return record->GetStream(Logic::RecordStreamType::Original);
    }

    // A photo record of alice's with the guid and an original stream.
    std::shared_ptr<Logic::RecordStream> StreamOf(const std::string& id, const std::string& owner) {
        auto made = std::make_shared<Logic::PhotoRecord>();
        made->SetGuid(core::utf8_to_wide(id));
        made->SetOwner(core::utf8_to_wide(owner));
        auto stream = made->CreateStream(Logic::RecordStreamType::Original);
        // The removal job throws for a stream that cannot give its parent record, so the link is
        // set before the stream is handed out. The record is not added to the context, which lets
        // a test name a photo that the account no longer holds.
        stream->SetParent(made);
        made->AddStream(stream);
        // The caller receives only the stream, so the fixture holds the record for the rest of the
        // test and the job can still reach it as the parent.
        kept.push_back(made);
        return stream;
    }
    std::vector<std::shared_ptr<Logic::Record>> kept;  // the records of StreamOf's streams

    // The events of the job itself (the connection reports left out).
    std::vector<std::wstring> JobEvents() const {
        std::vector<std::wstring> names = provider->EventNames();
        // Every occurrence is dropped and the rest keep their order, so a test can compare the
        // whole sequence at once.
        std::erase(names, L"ConnectionStateChangedEvent");
        return names;
    }

    lumivale::test::TestAccount alice;
    std::string guid;
    std::shared_ptr<RecordingProvider> provider = RecordingProvider::Create();
    std::shared_ptr<Logic::UserContext> context;
    std::shared_ptr<Logic::Record> record;
};

TEST_F(PhotoJobsTest, RotationAndTitlesReachTheService) {
    // Names above U+FFFF come before U+E000-U+FFFF in UTF-16 order.
    record->SetAttribute(L"rotation", L"90");
    // U+FFFD is the single UTF-16 unit FFFD, while U+1F600 is the pair D83D DE00. As D83D is below
    // FFFD, the second name must be sent first, although its code point is higher. Setting them in
    // the opposite order here keeps plain insertion order from passing.
    record->SetAttribute(L"z\uFFFD", L"a");
    record->SetAttribute(L"z\U0001F600", L"b");
    Logic::RecordUpdateAttributesIOReq rotate(provider, record);
    EXPECT_TRUE(rotate.Execute());
    EXPECT_EQ(provider->Count<Ev::RecordUpdateAttributesSucceeded>(), 1U);
    EXPECT_EQ(service.store().media(guid)->attributes.at("rotation"), "90");
    const std::string body = service.last_request("/updatemediaattributes").body;
    // The body is UTF-8: F0 9F 98 80 is U+1F600 and EF BF BD is U+FFFD. Sorting by these bytes
    // would put EF first, so the check tells the two orders apart.
    EXPECT_LT(body.find("z\xF0\x9F\x98\x80"), body.find("z\xEF\xBF\xBD"));

    record->SetDescription(L"New title");
    Logic::RecordDescriptionUpdateIOReq title(provider, record);
    EXPECT_TRUE(title.Execute());
    EXPECT_EQ(provider->Events<Ev::RecordDescriptionUpdateStarted>()[0].GetDescription(),
              L"New title");
    EXPECT_EQ(service.store().media(guid)->description, "New title");

    // Changed in the service's store only, so the record here still says "New title" until the
    // fetch job overwrites it.
    service.store().with([&](auto& state) { state.media.at(guid).description = "From elsewhere"; });
    Logic::RecordDescriptionGetIOReq fetch(provider, record);
    EXPECT_TRUE(fetch.Execute());
    EXPECT_EQ(record->GetDescription(), L"From elsewhere");
}

TEST_F(PhotoJobsTest, DeletionRemovesEverywhereAndFailsWithItsTwoTexts) {
    // The path is read and the file seen to exist before the job runs; otherwise its absence
    // afterwards would prove nothing.
    const fs::path file = core::to_path(Original()->GetLink());
    ASSERT_TRUE(fs::exists(file));
    Logic::RecordRemoveIOReq remove(provider, Original());
    EXPECT_TRUE(remove.Execute());
    EXPECT_EQ(JobEvents(), (std::vector<std::wstring>{L"RecordDelStarted", L"RecordDelSucceeded"}));
    EXPECT_EQ(provider->CallCount(L"ReloadCurrentItem"), 1U);
    EXPECT_FALSE(service.store().media(guid));
    EXPECT_FALSE(Find(record->GetGuid()));
    EXPECT_FALSE(fs::exists(file));

    // Gone on the service: refused at once with the service's reason, nothing retried.
    provider->ClearRecords();
    service.clear_requests();
    // The first job took the record out of the context, so a new one with the same guid and owner
    // stands in for it.
    Logic::RecordRemoveIOReq again(provider, StreamOf(guid, alice.uid));
    EXPECT_FALSE(again.Execute());
    EXPECT_EQ(provider->Events<Ev::RecordDelFailed>()[0].GetMessage(),
              L"Photo not deleted. The media is unknown.");
    EXPECT_EQ(service.requests_to("/deletemedia").size(), 1U);

    // Unreachable: four attempts, then the offline text once.
    provider->ClearRecords();
    service.set_refusing(true);
    // This photo is a new one that the service does hold, which leaves the refused connection as
    // the only cause of failure.
    Logic::RecordRemoveIOReq offline(provider, StreamOf(service.add_photo(alice.uid), alice.uid));
    EXPECT_FALSE(offline.Execute());
    service.set_refusing(false);
    // The start is reported once for each attempt, the failure only after the last one.
    EXPECT_EQ(provider->Count<Ev::RecordDelStarted>(), 4U);
    ASSERT_EQ(provider->Count<Ev::RecordDelFailed>(), 1U);
    EXPECT_EQ(provider->Events<Ev::RecordDelFailed>()[0].GetMessage(),
              Logic::RecordRemoveIOReq::OfflineText);

    // A stream without its record names nothing to delete.
    auto orphan = Logic::PhotoRecord().CreateStream(Logic::RecordStreamType::Thumb);
    // The constructor itself has to throw, as Execute is not called. ADD_FAILURE is reached only
    // if construction succeeds.
    try {
        Logic::RecordRemoveIOReq nothing(provider, orphan);
        ADD_FAILURE();
    } catch (const core::invalid_operation_exception& e) {
        EXPECT_STREQ(e.what(), "Unable to get parent Record of the RecordStream.");
    }
}

TEST_F(PhotoJobsTest, APhotoWaitingForItsUploadIsChangedHereOnly) {
    const fs::path file = core::to_path(Original()->GetLink());
    service.clear_requests();
    record->SetUploadPending(true);
    record->SetAttribute(L"rotation", L"180");
    Logic::RecordUpdateAttributesIOReq rotate(provider, record);
    EXPECT_TRUE(rotate.Execute());
    Logic::RecordRemoveIOReq remove(provider, Original());
    EXPECT_TRUE(remove.Execute());
    // Both jobs reported success without sending a single request.
    EXPECT_TRUE(service.requests().empty());
    EXPECT_EQ(provider->Count<Ev::RecordDelSucceeded>(), 1U);
    EXPECT_FALSE(Find(record->GetGuid()));
    // Unlike the deletion of an uploaded photo, this one takes the record out of the context but
    // leaves the original's file on disk.
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(PhotoJobsTest, UnseenPhotosComeInNumberedBatches) {
    const auto bob = service.add_account("bob@example.org", "secret");
    service.store().connect(alice.uid, bob.uid);
    service.add_photo(bob.uid);
    // The counter is static and may have been moved by earlier tests, so the numbers are compared
    // with its value at the start.
    const int before = Logic::RecordGetUnshownIOReq::GetUnshownGeneration();
    const auto fetch = [&] {
        provider->ClearRecords();
        Logic::RecordGetUnshownIOReq job(provider, core::utf8_to_wide(bob.uid));
        EXPECT_TRUE(job.Execute());
        const auto got = provider->Events<Ev::RecordGetUnshownSucceeded>();
        // Anything but exactly one success event gives -1, which cannot be mistaken for the 0 of
        // an empty batch.
        return got.size() == 1 ? got[0].GetGeneration() : -1;
    };
    EXPECT_EQ(fetch(), before + 1);
    EXPECT_EQ(fetch(), 0);  // nothing unseen is left
    service.add_photo(bob.uid);
    // The empty batch used up no number: starting from 3, the three fetches give 4, 0 and 5.
    EXPECT_EQ(fetch(), before + 2);
    EXPECT_TRUE(provider->Events<Ev::RecordGetUnshownSucceeded>()[0].GetIsInvokedByUser());
}

// The unseen photos of a friend that the sign-in already listed (whose viewing may be off): the
// batch's filter, which the window applies for "View New Photos", selects every one of them.
TEST_F(PhotoJobsTest, ABatchOfUnseenPhotosSelectsThePhotosAlreadyHeld) {
    // Both rounds share one service and one context, so each uses a friend of its own and the
    // expected count stays at two.
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "viewing on" : "viewing off");
        const auto bob = service.add_account(shown ? "bob@example.org" : "carol@example.org", "s");
        const std::wstring uid = core::utf8_to_wide(bob.uid);
        service.store().connect(alice.uid, bob.uid);
        service.add_photo(bob.uid);
        service.add_photo(bob.uid);
        Logic::Friend value(uid, 1);
        value.IsShown = shown;
        ASSERT_TRUE(context->SaveFriends({value}));
        // This refresh lists both photos before the batch job runs, so the job meets records that
        // are already held.
        Logic::RecordRefreshIOReq listed(uid, provider);
        ASSERT_TRUE(listed.Execute());
        provider->ClearRecords();

        Logic::RecordGetUnshownIOReq job(provider, uid);
        ASSERT_TRUE(job.Execute());
        const auto got = provider->Events<Ev::RecordGetUnshownSucceeded>();
        ASSERT_EQ(got.size(), 1U);
        // Zero would mean that nothing was unseen; photos that are merely listed must still count.
        ASSERT_NE(got[0].GetGeneration(), 0);
        Logic::RecordStreamAutoFilter batch(uid, Logic::RecordStreamType::Original,
                                            got[0].GetGeneration(), provider);
        EXPECT_EQ(batch.GetRecords().size(), 2U);
    }
}

}  // namespace
