// The notification jobs against the local service: a poll empties the cache, passes on every
// notification and refreshes each sender's photo list; a 403 ends it at once; a delete removes the
// notification on the service and then from the cache; the new photos a notice means; a poll
// takes off the screen a photo its owner deleted, and learns from the service's count that the
// account's own photos changed elsewhere, without reading a whole list on the timer; a friend's
// list that could not be read is read again, less often while it keeps failing, and its mark goes
// at the first good read (the checks of the account's own photos, made by either poll, are in
// events_own_photos_test.cpp).
#include <map>
#include <set>
#include <string>
#include <vector>

#include "logic/account/context/record_stream_auto_filter.h"
#include "logic/account/jobs/event_jobs.h"
#include "logic/account/jobs/friend_jobs.h"
#include "logic/account/jobs/photo_jobs.h"
#include "logic/account/jobs/record_jobs.h"
#include "logic/account/jobs/reread_backoff.h"
#include "logic/model/base_record.h"
#include "logic/store/record_cache.h"
#include "tests/controller/events_fixture.h"
#include "tests/controller/signed_in.h"
#include "tests/support/list_holder.h"
#include "tests/support/own_calls.h"
#include "tests/support/service_fixture.h"
#include "tools/service/operations.h"
#include "tools/service/xml_tree.h"

namespace {

using lumivale::test::EventJobsTest;
using lumivale::test::RecordingProvider;
namespace Ev = Logic::Event;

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
    // Two notifications of one sender: their list is read once.
    EXPECT_EQ(service.requests_to("/getusermedia").size(), 1U);
    EXPECT_EQ(provider->Count<Ev::RecordRefreshSucceeded>(), 1U);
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
    const auto context = SignInHeld();
    auto* holder = dynamic_cast<lumivale::test::ListHolder*>(context->GetSlideshow());
    ASSERT_NE(holder, nullptr);
    const auto poll = TimedPoll();
    const std::wstring sender = core::utf8_to_wide(bob.uid);
    const std::wstring kept = core::utf8_to_wide(service.add_photo(bob.uid, "Kept"));
    const std::wstring gone = core::utf8_to_wide(service.add_photo(bob.uid, "Gone"));
    const std::wstring alsoGone = core::utf8_to_wide(service.add_photo(bob.uid, "Also gone"));
    const std::wstring offScreen = core::utf8_to_wide(service.add_photo(bob.uid, "Off screen"));
    ASSERT_TRUE(Logic::FriendRefreshIOReq(provider).Execute());
    ASSERT_TRUE(Logic::RecordRefreshIOReq(sender, provider).Execute());  // as the sign-in lists it
    ASSERT_EQ(context->GetFriends()->Find(sender).PhotoCount, 4);
    holder->onScreen = kept;
    holder->next = gone;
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
        for (const std::wstring& guid : {gone, alsoGone, offScreen}) {
            state.erase_media(core::wide_to_utf8(guid));
        }
    });
    // A question that fails takes nothing off, and the poll goes on.
    service.fail_with_status(500, "/xml/1.0/getdescription", 1);
    run();
    EXPECT_TRUE(holder->Holds(gone));
    EXPECT_TRUE(service.requests_to("/getusermedia").empty());
    EXPECT_EQ(provider->Count<Ev::EventGetNewSucceeded>(), 1U);

    // An answer that fails for another reason than an unknown photo takes nothing off either.
    lumivale::service::XmlWriter failed;
    failed.open("get-description-response");
    for (const std::wstring& guid : {kept, gone}) {
        failed.open("media", {{"guid", core::wide_to_utf8(guid)}, {"status", "failure"}})
            .error("InternalServerError", "The service failed to handle the request.")
            .close();
    }
    service.reply_with("/xml/1.0/getdescription", failed.finish(), 200, 1);
    run();
    EXPECT_TRUE(holder->Holds(gone) && holder->Holds(kept));
    EXPECT_TRUE(service.requests_to("/getusermedia").empty());

    // Found gone, it leaves at once, also when its owner's list cannot be read then.
    service.fail_with_status(500, "/getusermedia");
    run();
    EXPECT_FALSE(holder->Holds(gone)) << "the next photo, off the playlist";
    EXPECT_TRUE(holder->Holds(alsoGone) && holder->Holds(offScreen))
        << "its owner's list was not read";
    const auto told = provider->Events<Ev::RecordsGone>();
    ASSERT_EQ(told.size(), 1U);
    EXPECT_EQ(told[0].GetAccount(), sender);
    ASSERT_EQ(told[0].GetRecords().size(), 1U);
    EXPECT_EQ(told[0].GetRecords()[0]->GetGuid(), gone);
    service.clear_faults();

    holder->next = alsoGone;
    run();
    EXPECT_FALSE(holder->Holds(alsoGone)) << "the next photo, off the playlist";
    EXPECT_FALSE(holder->Holds(offScreen)) << "its owner's list, read once, names it no longer";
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

// A friend whose list could not be read is marked so; each poll reads again the lists of a few
// marked friends, taking turns, those whose last re-read failed waiting out their gap, and a mark
// goes at the first good read, the views told.
TEST_F(EventJobsTest, AFriendsMarkGoesAtTheFirstGoodReadOfTheirList) {
    const auto context = lumivale::test::SignIn(provider, alice.uid, alice.password);
    const std::string jpeg = lumivale::test::Service::jpeg(8, 8, 1);
    std::vector<std::string> friends{bob.uid};
    for (const char* name : {"carol@example.org", "dave@example.org", "erin@example.org",
                             "frank@example.org", "grace@example.org", "heidi@example.org"}) {
        friends.push_back(service.add_account(name, "secret").uid);
        service.store().connect(alice.uid, friends.back());
    }
    std::map<std::string, std::string> overlong;
    for (const std::string& uid : friends) {
        service.add_photo(uid, "Fine");
        overlong[uid] = service.store().add_media(uid, jpeg, jpeg, "",
                                                  {{"original.name", std::string(5000, 'p')}});
    }
    ASSERT_TRUE(Logic::FriendRefreshIOReq(provider).Execute());
    const auto mark = [&](const std::string& uid) {
        return context->GetFriends()->Find(core::utf8_to_wide(uid)).Unreadable;
    };
    for (const std::string& uid : friends) {
        EXPECT_FALSE(Logic::RecordRefreshIOReq(core::utf8_to_wide(uid), provider).Execute());
        EXPECT_FALSE(mark(uid).empty()) << uid;
    }
    const auto poll = TimedPoll();
    // Runs a poll; answers whose lists it read.
    const auto run = [&] {
        service.clear_requests();
        provider->ClearRecords();
        EXPECT_TRUE(poll->Execute());
        std::set<std::string> read;
        for (const auto& request : service.requests_to("/getusermedia")) {
            for (const std::string& uid : friends) {
                read.insert(request.body.find(uid) != std::string::npos ? uid : std::string());
            }
        }
        read.erase(std::string());
        return read;
    };
    const auto these = [&](std::initializer_list<int> at) {
        std::set<std::string> named;
        for (const int i : at) {
            named.insert(friends[static_cast<std::size_t>(i)]);
        }
        return named;
    };
    static_assert(Logic::EventFetchIOReq::UnreadableReadsPerPoll == 3);

    EXPECT_EQ(run(), these({0, 1, 2}));
    EXPECT_EQ(run(), these({3, 4, 5})) << "the turn goes on after the last one read";
    EXPECT_EQ(run(), these({6, 0, 1})) << "the first failed re-reads wait one poll";
    for (const std::string& uid : friends) {
        EXPECT_FALSE(mark(uid).empty()) << uid << ": read again, refused again";
    }

    service.store().with(
        [&](lumivale::service::State& state) { state.erase_media(overlong[friends[2]]); });
    EXPECT_EQ(run(), these({2, 3, 4}));
    EXPECT_TRUE(mark(friends[2]).empty()) << "the first good read";
    EXPECT_EQ(context->GetFriends()->Find(core::utf8_to_wide(friends[2])).PhotoCount, 1);
    const auto told = provider->Events<Ev::FriendUpdateSucceeded>();
    ASSERT_EQ(told.size(), 1U);
    EXPECT_EQ(told[0].GetFriend().Name, core::utf8_to_wide(friends[2]));
    EXPECT_TRUE(told[0].GetFriend().Unreadable.empty());
    EXPECT_EQ(run(), these({5, 6})) << "only the friends still marked whose wait is over";

    service.store().with([&](lumivale::service::State& state) {
        for (const std::string& uid : friends) {
            state.erase_media(overlong[uid]);
        }
    });
    // Those read twice in vain wait four polls.
    for (const auto& expected : {these({}), these({0, 1}), these({3, 4}), these({5, 6})}) {
        EXPECT_EQ(run(), expected);
    }
    for (const std::string& uid : friends) {
        EXPECT_TRUE(mark(uid).empty()) << uid;
    }
    EXPECT_TRUE(run().empty()) << "no mark left, no list read";
}

// The turn starts after the friend read again last, also when that friend is due again at once
// (their list read well, then refused again outside the poll): otherwise the same few friends
// would be read at every poll and the others never.
TEST_F(EventJobsTest, ThePollsTurnStartsAfterTheFriendItReadLast) {
    const auto context = lumivale::test::SignIn(provider, alice.uid, alice.password);
    const std::string jpeg = lumivale::test::Service::jpeg(8, 8, 1);
    std::vector<std::string> friends{bob.uid};
    for (const char* name : {"carol@example.org", "dave@example.org", "erin@example.org"}) {
        friends.push_back(service.add_account(name, "secret").uid);
        service.store().connect(alice.uid, friends.back());
    }
    // A photo whose name is past its bound makes a friend's list refused.
    const auto spoil = [&](const std::string& uid) {
        return service.store().add_media(uid, jpeg, jpeg, "",
                                         {{"original.name", std::string(5000, 'p')}});
    };
    std::vector<std::string> spoilt;
    for (const std::string& uid : friends) {
        spoilt.push_back(spoil(uid));
    }
    ASSERT_TRUE(Logic::FriendRefreshIOReq(provider).Execute());
    for (const std::string& uid : friends) {
        EXPECT_FALSE(Logic::RecordRefreshIOReq(core::utf8_to_wide(uid), provider).Execute());
    }
    const auto poll = TimedPoll();
    // Runs a poll; answers the friends whose lists it read, in the order it read them.
    const auto run = [&] {
        service.clear_requests();
        EXPECT_TRUE(poll->Execute());
        std::vector<std::string> read;
        for (const auto& request : service.requests_to("/getusermedia")) {
            for (const std::string& uid : friends) {
                if (request.body.find(uid) != std::string::npos) {
                    read.push_back(uid);
                }
            }
        }
        return read;
    };

    service.store().with([&](lumivale::service::State& state) { state.erase_media(spoilt[2]); });
    EXPECT_EQ(run(), (std::vector<std::string>{friends[0], friends[1], friends[2]}));
    spoil(friends[2]);
    EXPECT_FALSE(Logic::RecordRefreshIOReq(core::utf8_to_wide(friends[2]), provider).Execute());
    EXPECT_EQ(run(), (std::vector<std::string>{friends[3], friends[2]}))
        << "the friend read last comes after the others whose turn it is";
}

// A friend whose list keeps failing costs a whole list (up to its bound) at each re-read: the gap
// between them doubles after each failure, up to about an hour of polls. A notification that reads
// the list starts the wait over, as does a good read, in the poll or not, which also clears the
// mark at once; a new poll, as each sign-in makes, reads the list at its first turn.
TEST_F(EventJobsTest, AListThatKeepsFailingIsReadAgainOnAGrowingGapOfPolls) {
    const auto context = lumivale::test::SignIn(provider, alice.uid, alice.password);
    const std::string jpeg = lumivale::test::Service::jpeg(8, 8, 1);
    const auto breakList = [&] {
        return service.store().add_media(bob.uid, jpeg, jpeg, "",
                                         {{"original.name", std::string(5000, 'p')}});
    };
    std::string overlong = breakList();
    const std::wstring friendUid = core::utf8_to_wide(bob.uid);
    ASSERT_TRUE(Logic::FriendRefreshIOReq(provider).Execute());
    EXPECT_FALSE(Logic::RecordRefreshIOReq(friendUid, provider).Execute());
    const auto marked = [&] { return !context->GetFriends()->Find(friendUid).Unreadable.empty(); };
    ASSERT_TRUE(marked());

    auto poll = TimedPoll();
    int polls = 0;
    // Runs polls up to the one numbered `last`; answers those that asked for the friend's list.
    const auto runTo = [&](int last) {
        std::vector<int> read;
        while (polls < last) {
            ++polls;
            service.clear_requests();
            provider->ClearRecords();
            EXPECT_TRUE(poll->Execute());
            for (const auto& request : service.requests_to("/getusermedia")) {
                if (request.body.find(bob.uid) != std::string::npos) {
                    read.push_back(polls);
                }
            }
        }
        return read;
    };
    static_assert(Logic::RereadBackoff::MaxGap == 64);

    EXPECT_EQ(runTo(191), (std::vector<int>{1, 3, 7, 15, 31, 63, 127, 191}))
        << "gaps of 2, 4 ... 64 polls, and no longer";
    EXPECT_TRUE(marked());

    service.store().add_event(alice.uid, bob.uid, "MediaAdded");
    EXPECT_EQ(runTo(196), (std::vector<int>{192, 193, 195}))
        << "the notification's read, then "
           "a re-read at once, then a gap of 2";
    EXPECT_TRUE(marked());

    service.store().with([&](lumivale::service::State& state) { state.erase_media(overlong); });
    EXPECT_EQ(runTo(198), std::vector<int>{}) << "a list mended waits out the gap";
    EXPECT_TRUE(marked());
    EXPECT_EQ(runTo(199), std::vector<int>{199});
    EXPECT_FALSE(marked()) << "the first good read clears the mark";

    overlong = breakList();
    EXPECT_FALSE(Logic::RecordRefreshIOReq(friendUid, provider).Execute());
    ASSERT_TRUE(marked());
    EXPECT_EQ(runTo(203), (std::vector<int>{200, 202})) << "the good read started the wait over";

    poll = TimedPoll();
    EXPECT_EQ(runTo(204), std::vector<int>{204}) << "a new poll has nobody waiting";
    EXPECT_EQ(runTo(206), (std::vector<int>{206})) << "waiting again, 4 polls now";

    // A good read outside the poll clears the mark, and the poll forgets the wait.
    service.store().with([&](lumivale::service::State& state) { state.erase_media(overlong); });
    EXPECT_TRUE(Logic::RecordRefreshIOReq(friendUid, provider).Execute());
    EXPECT_EQ(runTo(207), std::vector<int>{});
    overlong = breakList();
    EXPECT_FALSE(Logic::RecordRefreshIOReq(friendUid, provider).Execute());
    EXPECT_EQ(runTo(208), std::vector<int>{208});
}

}  // namespace
