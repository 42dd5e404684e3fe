// The checks of the account's own photos that either poll makes, the client's notification poll
// and the screensaver's photo check, against the local service: the account's list is read again
// only when the service counts otherwise than what is held here allows; the photos it no longer
// names go, the last one too, from the playlist, the store and the disk; a list shorter than the
// count removes nothing; the screensaver's check leaves every notification to the client.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "logic/model/base_record.h"
#include "logic/model/record_stream.h"
#include "tests/controller/events_fixture.h"
#include "tools/service/operations.h"
#include "tools/service/xml_tree.h"

namespace {

using lumivale::test::EventJobsTest;
using lumivale::test::PollKind;
namespace Ev = Logic::Event;

// The own photos' checks, made by either poll.
class OwnPhotosPollTest : public EventJobsTest, public ::testing::WithParamInterface<PollKind> {};

INSTANTIATE_TEST_SUITE_P(Polls, OwnPhotosPollTest,
                         ::testing::Values(PollKind::Client, PollKind::Saver),
                         [](const ::testing::TestParamInfo<PollKind>& param) {
                             return param.param == PollKind::Saver ? "ScreensaversCheck"
                                                                   : "ClientsPoll";
                         });

// The service tells no one of the account's own photos deleted or added elsewhere (by the
// command-line client, say), but its profile counts them: a poll asks for it, one small request,
// and reads the account's list again only when the count is not what is held here allows. A
// photo waiting for its upload may be counted there already or not yet. The last photo deleted
// elsewhere goes too, from the playlist and the store with its files; the screensaver's check
// leaves every notification for the client.
TEST_P(OwnPhotosPollTest, APollReadsTheOwnListAgainOnlyWhenTheServiceCountsOtherwise) {
    const std::vector<std::string> own = SignInWithOwnPhotos(3, GetParam());
    ASSERT_NE(ownHolder, nullptr);
    const std::wstring self = Self();

    EXPECT_EQ(OwnPoll(), 0U) << "the counts agree";

    service.store().with([&](lumivale::service::State& state) { state.erase_media(own[1]); });
    EXPECT_EQ(OwnPoll(), 1U);
    EXPECT_EQ(HeldOwn(), 2U);
    EXPECT_FALSE(Holds(own[1]));
    EXPECT_TRUE(Holds(own[0]) && Holds(own[2]));
    const auto told = provider->Events<Ev::RecordsGone>();
    ASSERT_EQ(told.size(), 1U);
    EXPECT_EQ(told[0].GetAccount(), self);
    ASSERT_EQ(told[0].GetRecords().size(), 1U);
    EXPECT_EQ(told[0].GetRecords()[0]->GetGuid(), core::utf8_to_wide(own[1]));
    EXPECT_EQ(OwnPoll(), 0U) << "the counts agree again";

    const std::string added = service.add_photo(alice.uid, "Added elsewhere");
    EXPECT_EQ(OwnPoll(), 1U);
    EXPECT_TRUE(Holds(added));
    EXPECT_EQ(HeldOwn(), 3U);
    const auto joined = provider->Events<Ev::RecordsAdded>();
    ASSERT_EQ(joined.size(), 1U) << "the views are told of the photo added, and of it alone";
    EXPECT_EQ(joined[0].GetAccount(), self);
    ASSERT_EQ(joined[0].GetRecords().size(), 1U);
    EXPECT_EQ(joined[0].GetRecords()[0]->GetGuid(), core::utf8_to_wide(added));

    auto waiting = std::make_shared<Logic::PhotoRecord>();
    waiting->SetGuid(L"waiting-here");
    waiting->SetOwner(self);
    waiting->SetUploadPending(true);
    ASSERT_TRUE(owned->AddRecords({waiting}, false));
    EXPECT_EQ(OwnPoll(), 0U) << "the waiting photo not there yet";
    service.add_photo(alice.uid, "The waiting photo, there already");
    EXPECT_EQ(OwnPoll(), 0U) << "the waiting photo there already";
    service.add_photo(alice.uid, "One more than the waiting photo");
    EXPECT_EQ(OwnPoll(), 1U);

    // A count that cannot be read reads no list, and the poll goes on.
    service.store().with([&](lumivale::service::State& state) { state.erase_media(own[0]); });
    service.fail_with_status(500, "/getaccountprofile", 1);
    service.clear_requests();
    EXPECT_TRUE(ownPoll->Execute());
    EXPECT_TRUE(service.requests_to("/getusermedia").empty());
    EXPECT_TRUE(Holds(own[0]));
}

// Every photo of the account deleted elsewhere, the last one on screen: the list that names none
// leaves none, held, stored or on disk, and the views are told.
TEST_P(OwnPhotosPollTest, TheLastPhotoDeletedElsewhereGoesToo) {
    const std::vector<std::string> own = SignInWithOwnPhotos(2, GetParam());
    ASSERT_NE(ownHolder, nullptr);
    ownHolder->onScreen = core::utf8_to_wide(own[1]);
    const auto stored = [&] { return owned->GetCacheDatabase()->LoadRecordsOf(Self()).size(); };
    ASSERT_EQ(stored(), 2U);
    // Its file, as a slideshow fetches it.
    std::filesystem::path file;
    for (const auto& record : owned->GetRecords()->CopyRecordsOf(Self())) {
        if (record->GetGuid() == core::utf8_to_wide(own[1])) {
            file =
                core::to_path(record->GetStream(Logic::RecordStreamType::Original)->GetLocalLink());
        }
    }
    ASSERT_FALSE(file.empty());
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "a fetched photo";

    service.store().with([&](lumivale::service::State& state) { state.erase_media(own[0]); });
    EXPECT_EQ(OwnPoll(), 1U);
    EXPECT_EQ(HeldOwn(), 1U);
    EXPECT_TRUE(Holds(own[1]));
    service.store().with([&](lumivale::service::State& state) { state.erase_media(own[1]); });
    EXPECT_EQ(OwnPoll(), 1U);
    EXPECT_EQ(HeldOwn(), 0U);
    EXPECT_FALSE(Holds(own[1]));
    EXPECT_EQ(stored(), 0U);
    EXPECT_FALSE(std::filesystem::exists(file)) << "its file went with it";
    const auto told = provider->Events<Ev::RecordsGone>();
    ASSERT_EQ(told.size(), 1U);
    ASSERT_EQ(told[0].GetRecords().size(), 1U);
    EXPECT_EQ(told[0].GetRecords()[0]->GetGuid(), core::utf8_to_wide(own[1]));
    EXPECT_EQ(OwnPoll(), 0U) << "none held, none counted";

    // The notifications are the client's to deliver: the screensaver's check leaves them.
    service.store().add_event(alice.uid, bob.uid, "FriendAdded");
    service.clear_requests();
    EXPECT_TRUE(ownPoll->Execute());
    const bool saver = GetParam() == PollKind::Saver;
    EXPECT_EQ(service.requests_to("/getnewevents").empty(), saver);
    const auto events = service.store().events_of(alice.uid);
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].delivered, !saver);
}

// A list that names fewer photos than the service counted in the same poll is not the account's
// whole list (cut short, or changed between the two): it brings in what it names and removes
// nothing, held or stored, and the next poll reads it again, though the counts then agree.
TEST_P(OwnPhotosPollTest, AnOwnListShorterThanTheServicesCountRemovesNothing) {
    const std::vector<std::string> own = SignInWithOwnPhotos(5, GetParam());
    ASSERT_NE(ownHolder, nullptr);
    const auto stored = [&] { return owned->GetCacheDatabase()->LoadRecords().size(); };
    const std::size_t storedAtFirst = stored();

    // A photo added elsewhere, and the list cut to it and one other.
    const std::string added = service.add_photo(alice.uid, "Added elsewhere");
    lumivale::service::XmlWriter cut;
    cut.open("get-user-media-response");
    for (const auto& item : service.store().media_of(alice.uid)) {
        if (item.guid == own[0] || item.guid == added) {
            cut.open("media", {{"mime-type", item.mime}, {"uid", item.owner}, {"guid", item.guid}});
            lumivale::service::write_meta_data(cut, item.attributes);
            cut.close();
        }
    }
    service.reply_with("/getusermedia", cut.finish(), 200, 1);
    EXPECT_EQ(OwnPoll(), 1U);
    EXPECT_EQ(HeldOwn(), 6U) << "the new photo came in, none left";
    EXPECT_EQ(stored(), storedAtFirst + 1);
    EXPECT_TRUE(Holds(added) && Holds(own[4]));
    EXPECT_EQ(provider->Count<Ev::RecordsGone>(), 0U);

    EXPECT_EQ(OwnPoll(), 1U) << "read again, though the counts agree";
    EXPECT_EQ(HeldOwn(), 6U);
    EXPECT_EQ(OwnPoll(), 0U) << "the whole list was read";
}

}  // namespace
