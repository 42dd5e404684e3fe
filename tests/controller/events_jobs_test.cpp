// The notification jobs against the local service: a poll empties the cache, passes on every
// notification and refreshes each sender's photo list; a 403 ends it at once; a delete removes the
// notification on the service and then from the cache; the new photos a notice means; a poll
// takes off the screen a photo its owner deleted, without reading a whole list on the timer.
#include "logic/account/context/record_stream_auto_filter.h"
#include "logic/account/jobs/event_jobs.h"
#include "logic/account/jobs/friend_jobs.h"
#include "logic/account/jobs/photo_jobs.h"
#include "logic/account/jobs/record_jobs.h"
#include "tests/controller/signed_in.h"
#include "tests/support/list_holder.h"
#include "tests/support/own_calls.h"
#include "tests/support/service_fixture.h"

namespace {

using lumivale::test::RecordingProvider;
namespace Ev = Logic::Event;

class EventJobsTest : public lumivale::test::ServiceEndpointsTest {
protected:
    void SetUp() override {
        ServiceEndpointsTest::SetUp();
        alice = service.add_account("alice@example.org", "secret");
        bob = service.add_account("bob@example.org", "secret");
        service.store().connect(alice.uid, bob.uid);
        lumivale::test::SignIn(provider, alice.uid, alice.password);
    }
    void TearDown() override {
        provider->ResetUserContext();
        ServiceEndpointsTest::TearDown();
    }

    // The calls that reach the notification cache (the context's own views are left out).
    std::vector<std::wstring> Slots() const {
        std::vector<std::wstring> slots;
        for (const auto& call : provider->Calls()) {
            if (call.find(L"NotifyEvent") != std::wstring::npos) {
                slots.push_back(call);
            }
        }
        return slots;
    }

    lumivale::test::TestAccount alice, bob;
    std::shared_ptr<RecordingProvider> provider = RecordingProvider::Create();
};

TEST_F(EventJobsTest, PollPassesEveryNotificationOnAndRefreshesEachSender) {
    service.store().add_event(alice.uid, bob.uid, "MediaAdded");
    service.store().add_event(alice.uid, bob.uid, "MediaAdded");
    provider->ClearRecords();
    service.clear_requests();

    auto poll = std::make_shared<Logic::EventGetNewIOReq>(provider);
    poll->IsAutomatic = true;
    EXPECT_TRUE(poll->Execute());
    EXPECT_EQ(Slots(), (std::vector<std::wstring>{L"ClearNotifyEvents", L"ProcessNotifyEvent",
                                                  L"ProcessNotifyEvent"}));
    EXPECT_EQ(service.requests_to("/getusermedia").size(), 2U);
    EXPECT_EQ(provider->Count<Ev::RecordRefreshSucceeded>(), 2U);
    const auto got = provider->Events<Ev::EventGetNewSucceeded>();
    ASSERT_EQ(got.size(), 1U);
    EXPECT_EQ(got[0].GetEvents().size(), 2U);
    EXPECT_TRUE(got[0].GetIsBackground());

    // A request by the user that finds nothing: the cache is emptied, nothing refreshed.
    provider->ClearRecords();
    Logic::EventGetNewIOReq asked(provider);
    EXPECT_TRUE(asked.Execute());
    EXPECT_EQ(Slots(), (std::vector<std::wstring>{L"ClearNotifyEvents"}));
    const auto none = provider->Events<Ev::EventGetNewSucceeded>();
    ASSERT_EQ(none.size(), 1U);
    EXPECT_TRUE(none[0].GetEvents().empty());
    EXPECT_FALSE(none[0].GetIsBackground());

    // All notifications: passed on without refreshes.
    provider->ClearRecords();
    service.clear_requests();
    Logic::EventGetAllIOReq all(provider);
    EXPECT_TRUE(all.Execute());
    EXPECT_EQ(provider->Events<Ev::EventGetAllSucceeded>()[0].GetEvents().size(), 2U);
    EXPECT_TRUE(service.requests_to("/getusermedia").empty());
}

TEST_F(EventJobsTest, ForbiddenEndsAPollAtOnceAndALaterRunStillWorks) {
    service.fail_with_status(403, "/getnewevents", 1);
    provider->ClearRecords();
    auto poll = std::make_shared<Logic::EventGetNewIOReq>(provider);
    poll->IsAutomatic = true;
    EXPECT_FALSE(poll->Execute());
    EXPECT_EQ(provider->EventNames(), (std::vector<std::wstring>{L"EventGetNewFailed"}));
    EXPECT_TRUE(provider->Events<Ev::EventGetNewFailed>()[0].GetIsBackground());
    EXPECT_EQ(provider->CallCount(L"SetOffline"), 0U);
    EXPECT_EQ(service.requests_to("/getnewevents").size(), 1U);

    // The same periodic object runs again next time and reports the connection again.
    EXPECT_TRUE(poll->Execute());
    EXPECT_EQ(provider->CallCount(L"SetOnline"), 1U);

    // A server error is retried three times, then reported once.
    provider->ClearRecords();
    service.fail_with_status(500, "/getallevents");
    Logic::EventGetAllIOReq all(provider);
    const lumivale::test::ThreadCalls own(*provider);
    EXPECT_FALSE(all.Execute());
    EXPECT_EQ(service.requests_to("/getallevents").size(), 4U);
    EXPECT_EQ(provider->Count<Ev::EventGetAllFailed>(), 1U);
    // Counted on this thread: going offline schedules a liveness poll on the worker.
    EXPECT_EQ(own.Count(L"SetOffline"), 1U);
}

TEST_F(EventJobsTest, DeleteRemovesOnTheServiceThenFromTheCache) {
    const std::string eid = service.store().add_event(alice.uid, bob.uid, "YouWereAdded");
    provider->ClearRecords();
    Logic::EventDeleteIOReq remove(provider, core::utf8_to_wide(eid));
    EXPECT_TRUE(remove.Execute());
    EXPECT_EQ(Slots(), (std::vector<std::wstring>{L"RemoveNotifyEvent"}));
    EXPECT_EQ(provider->Events<Ev::EventDeleteSucceeded>()[0].GetEid(), core::utf8_to_wide(eid));
    EXPECT_TRUE(service.store().events_of(alice.uid).empty());

    // Unknown on the service: one failure, no retry, the cache untouched.
    provider->ClearRecords();
    service.clear_requests();
    Logic::EventDeleteIOReq again(provider, core::utf8_to_wide(eid));
    EXPECT_FALSE(again.Execute());
    EXPECT_TRUE(Slots().empty());
    EXPECT_EQ(provider->Events<Ev::EventDeleteFailed>()[0].GetEid(), core::utf8_to_wide(eid));
    EXPECT_EQ(service.requests_to("/deleteevents").size(), 1U);
}

// "View New Photos" means the photos the notice brought in. Deleted since, they are gone: an
// older photo alice holds but had not yet seen is no new one, so nothing is shown and the window
// says the new ones are gone. A later notice's photo still comes, alone.
TEST_F(EventJobsTest, NewPhotosAreOnlyThoseTheNoticeBroughtIn) {
    const std::wstring sender = core::utf8_to_wide(bob.uid);
    service.add_photo(bob.uid);
    ASSERT_TRUE(Logic::RecordRefreshIOReq(sender, provider).Execute());  // as the sign-in lists it
    const auto unseen = [&] {
        provider->ClearRecords();
        Logic::RecordGetUnshownIOReq job(provider, sender);
        EXPECT_TRUE(job.Execute());
        const auto got = provider->Events<Ev::RecordGetUnshownSucceeded>();
        return got.size() == 1 ? got[0].GetGeneration() : -1;
    };
    const auto notice = [&] {
        service.store().add_event(alice.uid, bob.uid, "MediaAdded");
        return Logic::EventGetNewIOReq(provider).Execute();
    };

    const std::string deleted = service.add_photo(bob.uid);
    ASSERT_TRUE(notice());
    service.store().with([&](lumivale::service::State& state) { state.erase_media(deleted); });
    EXPECT_EQ(unseen(), 0) << "the new photo is gone; the older one is not new";

    service.add_photo(bob.uid);
    ASSERT_TRUE(notice());
    const int generation = unseen();
    ASSERT_GT(generation, 0);
    Logic::RecordStreamAutoFilter batch(sender, Logic::RecordStreamType::Original, generation,
                                        provider);
    EXPECT_EQ(batch.GetRecords().size(), 1U);
}

// The service tells nobody of a deleted photo, and no timer reads a whole list again: a poll asks
// the service about the photos on screen and next, in one small request. One it no longer knows
// leaves the playlist and its owner's count though nothing fetches it and no notification came,
// and only then is that owner's list read again, for the others deleted with it. A poll that finds
// them there, or whose question fails, reads no list; an owner a notification already had read
// again is read once.
TEST_F(EventJobsTest, APollTakesOffTheScreenAPhotoItsOwnerDeletedWithoutReadingAList) {
    const auto context = [&] {
        const lumivale::test::ListHolderScope holders;
        return lumivale::test::SignIn(provider, alice.uid, alice.password);
    }();
    auto* holder = dynamic_cast<lumivale::test::ListHolder*>(context->GetSlideshow());
    ASSERT_NE(holder, nullptr);
    const std::wstring sender = core::utf8_to_wide(bob.uid);
    const std::wstring kept = core::utf8_to_wide(service.add_photo(bob.uid, "Kept"));
    const std::wstring gone = core::utf8_to_wide(service.add_photo(bob.uid, "Gone"));
    const std::wstring alsoGone = core::utf8_to_wide(service.add_photo(bob.uid, "Also gone"));
    ASSERT_TRUE(Logic::FriendRefreshIOReq(provider).Execute());
    ASSERT_TRUE(Logic::RecordRefreshIOReq(sender, provider).Execute());  // as the sign-in lists it
    ASSERT_EQ(context->GetFriends()->Find(sender).PhotoCount, 3);
    holder->onScreen = kept;
    holder->next = gone;
    auto poll = std::make_shared<Logic::EventGetNewIOReq>(provider);
    poll->IsAutomatic = true;
    const auto run = [&] {
        service.clear_requests();
        provider->ClearRecords();
        ASSERT_TRUE(poll->Execute());
    };
    const auto asked = [&] {
        const auto sent = service.requests_to("/getdescription");
        return sent.size() == 1 ? core::utf8_to_wide(sent[0].body) : std::wstring();
    };

    run();
    EXPECT_TRUE(service.requests_to("/getusermedia").empty()) << "nothing went: no list read";
    EXPECT_NE(asked().find(kept), std::wstring::npos);
    EXPECT_NE(asked().find(gone), std::wstring::npos);
    EXPECT_EQ(asked().find(alsoGone), std::wstring::npos) << "only the photos on screen and next";
    EXPECT_TRUE(holder->Holds(kept) && holder->Holds(gone) && holder->Holds(alsoGone));

    service.store().with([&](lumivale::service::State& state) {
        state.erase_media(core::wide_to_utf8(gone));
        state.erase_media(core::wide_to_utf8(alsoGone));
    });
    // A question that fails takes nothing off, and the poll goes on.
    service.fail_with_status(500, "/xml/1.0/getdescription", 1);
    run();
    EXPECT_TRUE(holder->Holds(gone));
    EXPECT_TRUE(service.requests_to("/getusermedia").empty());
    EXPECT_EQ(provider->Count<Ev::EventGetNewSucceeded>(), 1U);

    run();
    EXPECT_FALSE(holder->Holds(gone)) << "the next photo, off the playlist";
    EXPECT_FALSE(holder->Holds(alsoGone)) << "its owner's list, read once, names it no longer";
    EXPECT_TRUE(holder->Holds(kept));
    EXPECT_EQ(service.requests_to("/getusermedia").size(), 1U);
    EXPECT_EQ(provider->Count<Ev::RecordRefreshSucceeded>(), 1U);
    EXPECT_EQ(context->GetRecords()->CopyRecords()[sender].size(), 1U);
    EXPECT_EQ(context->GetFriends()->Find(sender).PhotoCount, 1) << "the service lists one";

    run();
    EXPECT_TRUE(service.requests_to("/getusermedia").empty());

    // A notice from the owner on screen: its list is read once, and that is its check.
    service.store().add_event(alice.uid, bob.uid, "MediaAdded");
    run();
    EXPECT_EQ(service.requests_to("/getusermedia").size(), 1U);
    EXPECT_EQ(service.requests_to("/getdescription").size(), 1U) << "the list's own, no check";
}

}  // namespace
