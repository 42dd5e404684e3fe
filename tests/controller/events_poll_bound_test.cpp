// What a friend's list costs after the sign-in. A poll's re-reads of marked friends' lists share a
// short bound of their own: a friend whose list trickles holds the poll, and so the job thread, no
// longer than that, whatever the longer bound of one friend's list, nor do the notifications that
// friend sends; the friend stays marked and named, and their next re-read waits a longer gap.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/format.h"
#include "core/text.h"
#include "logic/account/context/held_lists.h"
#include "logic/account/jobs/event_jobs.h"
#include "logic/account/jobs/friend_jobs.h"
#include "logic/account/jobs/photo_jobs.h"
#include "logic/account/jobs/record_jobs.h"
#include "logic/account/jobs/refusal_text.h"
#include "logic/store/friend_cache.h"
#include "logic/store/record_cache.h"
#include "tests/controller/signed_in.h"
#include "tests/support/service_fixture.h"
#include "tools/service/faults.h"

namespace {

using namespace std::chrono_literals;
using lumivale::test::RecordingProvider;
namespace Ev = Logic::Event;

class PollBoundTest : public lumivale::test::ServiceEndpointsTest {
protected:
    void TearDown() override {
        Logic::SetFriendListBound(60s);
        Logic::SetPollRereadsBound(4s);
        provider->ResetUserContext();
        ServiceEndpointsTest::TearDown();
    }

    std::shared_ptr<RecordingProvider> provider = RecordingProvider::Create();
};

TEST_F(PollBoundTest, ATricklingMarkedListHoldsThePollNoLongerThanItsBound) {
    const auto alice = service.add_account("alice@example.org", "secret");
    const auto bob = service.add_account("bob@example.org", "secret");
    service.store().connect(alice.uid, bob.uid);
    // A list of some kilobytes: trickled, it takes far longer than any bound here.
    for (int photo = 0; photo < 24; ++photo) {
        service.add_photo(bob.uid, "Slow to come");
    }
    const auto context = lumivale::test::SignIn(provider, alice.uid, alice.password);
    ASSERT_TRUE(Logic::FriendRefreshIOReq(provider).Execute());
    const std::wstring friendUid = core::utf8_to_wide(bob.uid);
    const auto mark = [&] { return context->GetFriends()->Find(friendUid).Unreadable; };
    service.add_fault(lumivale::service::owner_list_fault(bob.uid + "=trickle"));
    Logic::SetFriendListBound(1s);
    EXPECT_FALSE(Logic::RecordRefreshIOReq(friendUid, provider).Execute());
    const std::wstring named =
        core::format(Logic::ListUnreadableText, friendUid, Logic::ListNotSentText);
    ASSERT_EQ(mark(), named);

    // One friend's list alone may take long; the poll's re-reads together may not.
    Logic::SetFriendListBound(15s);
    Logic::SetPollRereadsBound(1s);
    const auto poll = std::make_shared<Logic::EventGetNewIOReq>(provider);
    poll->IsAutomatic = true;
    // Runs a poll; answers whether it asked for the friend's list, and how long it took.
    const auto run = [&] {
        service.clear_requests();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(poll->Execute());
        const auto took = std::chrono::steady_clock::now() - start;
        bool asked = false;
        for (const auto& request : service.requests_to("/getusermedia")) {
            asked = asked || request.body.find(bob.uid) != std::string::npos;
        }
        return std::make_pair(asked, took);
    };
    const auto [asked, took] = run();
    EXPECT_TRUE(asked);
    EXPECT_LT(took, 10s) << "the poll waited out the friend's own bound";
    EXPECT_EQ(mark(), named) << "not in within the bound: still marked, still named";
    EXPECT_FALSE(run().first) << "a failed re-read waits a longer gap";
    EXPECT_TRUE(run().first);
    EXPECT_EQ(mark(), named);

    // Notifications from the marked friend: their list is read once, within the same bound,
    // however many they sent.
    for (int notice = 0; notice < 3; ++notice) {
        service.store().add_event(alice.uid, bob.uid, "MediaAdded");
    }
    service.clear_requests();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(poll->Execute());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s)
        << "the notifications' read waited out the friend's own bound";
    EXPECT_EQ(service.requests_to("/getusermedia").size(), 1U);
    EXPECT_EQ(mark(), named);
}

// "View New Photos" of a friend whose list is not held reads their photos not yet shown as their
// list is read after the sign-in: on the room the lists held leave them. Without more room than
// when that friend was left out nothing is asked; a reply past the room adds nothing; either way
// the user is told the photos are too many to show. A reply within the room adds the photos and
// counts what they took beside the others.
TEST_F(PollBoundTest, AFriendLeftOutIsReadOnTheRoomTheListsHeldLeave) {
    const auto alice = service.add_account("alice@example.org", "secret");
    const auto bob = service.add_account("bob@example.org", "secret");
    service.store().connect(alice.uid, bob.uid);
    for (int photo = 0; photo < 20; ++photo) {
        service.add_photo(bob.uid, "Not seen yet " + std::to_string(photo));
    }
    const auto context = lumivale::test::SignIn(provider, alice.uid, alice.password);
    ASSERT_TRUE(Logic::FriendRefreshIOReq(provider).Execute());
    const std::wstring friendUid = core::utf8_to_wide(bob.uid);
    const std::wstring tooMany =
        Logic::LeftOutSentence(friendUid, Logic::ListsTogetherTooLargeText);
    Logic::Friend entry = context->GetFriends()->Find(friendUid);
    entry.Unreadable = tooMany;
    ASSERT_TRUE(context->GetFriends()->Update(entry));

    // A budget of 64 KiB, of which alice's list holds all but `room`; bob found 1 KiB too small.
    Logic::HeldLists& held = context->GetHeldLists();
    constexpr std::size_t limit = 64 * 1024;
    const auto leave = [&](std::size_t room) {
        held.Reset(limit);
        held.Keep(core::utf8_to_wide(alice.uid), limit - room);
        held.NoRoom(friendUid, 1024);
    };
    const auto viewNew = [&] {
        service.clear_requests();
        provider->ClearRecords();
        Logic::RecordGetUnshownIOReq job(provider, friendUid);
        const bool done = job.Execute();
        const auto told = provider->Events<Ev::WindowNotifyMessageOpen>();
        const bool toldTooMany = told.size() == 1 && told[0].GetMessage() == tooMany;
        return std::make_tuple(done, service.requests_to("/getunshownusermedia").size(),
                               toldTooMany, context->GetRecords()->CountRecords(friendUid, true));
    };

    leave(1024);
    EXPECT_EQ(viewNew(), std::make_tuple(false, std::size_t{0}, true, std::size_t{0}))
        << "no more room than when left out: not asked";
    leave(2048);
    EXPECT_EQ(viewNew(), std::make_tuple(false, std::size_t{1}, true, std::size_t{0}))
        << "more room, but not enough: asked once, nothing added";
    EXPECT_FALSE(held.MayRead(friendUid)) << "the room it found too small is noted";

    // The service counts the refused reply's photos as shown: the next ones are new.
    for (int photo = 0; photo < 5; ++photo) {
        service.add_photo(bob.uid, "New " + std::to_string(photo));
    }
    leave(limit);
    const auto [done, asked, told, added] = viewNew();
    EXPECT_TRUE(done);
    EXPECT_EQ(asked, 1U);
    EXPECT_FALSE(told);
    EXPECT_EQ(added, 5U);
    EXPECT_GT(held.Held(), 0U) << "the photos brought in count beside the other lists";
    EXPECT_EQ(held.RoomFor(core::utf8_to_wide(alice.uid)), limit - held.Held());
}

}  // namespace
