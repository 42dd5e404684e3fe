// The budget of a sign-in's photo lists holds for the whole session and at the next start: a
// friend left out for it is named as left out, too many photos together, never as a list that
// could not be read; the poll asks for its list only once the lists held leave it more room than
// it had, and reads it then on that room; the next sign-in on the same home leaves out the
// photos of that friend kept from the session, as the budget would not hold them either. The
// photos kept of a friend whose list could not be read take their room before the next list.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/format.h"
#include "logic/account/jobs/event_jobs.h"
#include "logic/account/jobs/record_jobs.h"
#include "logic/account/jobs/refusal_text.h"
#include "logic/store/record_cache.h"
#include "tests/context/sign_in_fixture.h"

namespace lumivale_test {
namespace {

class SessionBudgetTest : public SignInTest {
protected:
    // Runs polls as the timer does, up to `most`, until one asks for the owner's list; answers
    // how many ran (most + 1: none asked).
    int PollsUntilRead(const std::shared_ptr<Logic::EventGetNewIOReq>& poll,
                       const std::string& owner, int most) {
        for (int polls = 1; polls <= most; ++polls) {
            service.clear_requests();
            EXPECT_TRUE(poll->Execute());
            for (const auto& request : service.requests_to("/getusermedia")) {
                if (request.body.find("\"" + owner + "\"") != std::string::npos) {
                    return polls;
                }
            }
        }
        return most + 1;
    }
    // Signs in on a budget; answers the job's budget taken.
    std::size_t SignInOn(const std::shared_ptr<Logic::UserContext>& context, std::size_t budget) {
        Logic::AccountLoginIOReq job(context, provider);
        job.ReadAhead = 1;  // the lists one after the other, in the order of the contacts
        job.SignInBudget = budget;
        EXPECT_TRUE(job.Execute());
        return job.Budget ? job.Budget->Taken() : 0;
    }
};

TEST_F(SessionBudgetTest, ThePollsLaterReadsAreHeldToTheBudget) {
    const auto world = Seed(service, 2, 20, 0);
    // What the whole sign-in takes: one byte less leaves the last friend out.
    const std::size_t whole =
        SignInOn(MakeAccountContext(provider, world.uid, world.password), 1U << 30);
    std::vector<std::string> order;
    for (const auto& event : provider->Events<Logic::Event::RecordRefreshSucceeded>()) {
        order.push_back(core::wide_to_utf8(event.GetAccount()));
    }
    ASSERT_EQ(order.size(), 3u);
    const std::string kept = order[1];
    const std::string left = order[2];
    const std::wstring leftOut = core::format(Logic::ListLeftOutText, W(left),
                                              std::wstring(Logic::ListsTogetherTooLargeText));

    provider = SlotProvider::Create();
    const std::wstring home = FreshMediaFolder();
    auto context = MakeAccountContext(provider, world.uid, world.password, home);
    SignInOn(context, whole - 1);
    EXPECT_EQ(Held(*context)[W(left)], 0u);
    EXPECT_EQ(context->GetFriends()->Find(W(left)).Unreadable, leftOut);
    const auto told = provider->Events<Logic::Event::WindowNotifyMessageOpen>();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].GetMessage(), leftOut);
    EXPECT_EQ(leftOut.find(L"could not be read"), std::wstring::npos);

    // The lists held leave it no more room: the polls never ask for its list.
    auto poll = std::make_shared<Logic::EventGetNewIOReq>(provider);
    poll->IsAutomatic = true;
    EXPECT_EQ(PollsUntilRead(poll, left, 8), 9);
    EXPECT_EQ(Held(*context)[W(left)], 0u);
    EXPECT_EQ(context->GetFriends()->Find(W(left)).Unreadable, leftOut);

    // The friend's list grows by half, and a quarter of another friend's photos go: its list read
    // again leaves more room, though not enough. The poll asks, reads no more than that room and
    // holds nothing of it.
    const std::string jpeg = lumivale::test::Service::jpeg(8, 8, 1);
    const auto add = [&](const std::string& owner, int from, int to) {
        for (int photo = from; photo < to; ++photo) {
            service.store().add_media(owner, jpeg, jpeg, owner + " " + std::to_string(photo),
                                      {{"original.name", "P" + std::to_string(photo) + ".JPG"}});
        }
    };
    add(left, 20, 30);
    std::vector<std::string> photos;
    service.store().with([&](lumivale::service::State& state) {
        for (const auto* item : state.media_of(kept)) {
            photos.push_back(item->guid);
        }
    });
    ASSERT_EQ(photos.size(), 20u);
    const auto erase = [&](std::size_t from, std::size_t to) {
        service.store().with([&](lumivale::service::State& state) {
            for (std::size_t at = from; at < to; ++at) {
                state.erase_media(photos[at]);
            }
        });
    };
    erase(0, 5);
    ASSERT_TRUE(Logic::RecordRefreshIOReq(W(kept), provider).Execute());
    EXPECT_LE(PollsUntilRead(poll, left, 20), 20);
    EXPECT_EQ(Held(*context)[W(left)], 0u);
    EXPECT_EQ(context->GetFriends()->Find(W(left)).Unreadable, leftOut);
    EXPECT_LE(context->GetHeldLists().Held(), whole - 1);

    // The other friend's photos all gone: the poll reads the list, which fits, and its mark goes.
    erase(5, 20);
    ASSERT_TRUE(Logic::RecordRefreshIOReq(W(kept), provider).Execute());
    EXPECT_LE(PollsUntilRead(poll, left, 40), 40);
    EXPECT_EQ(Held(*context)[W(left)], 30u);
    EXPECT_EQ(context->GetFriends()->Find(W(left)).Unreadable, L"");
    EXPECT_LE(context->GetHeldLists().Held(), whole - 1);

    // The other friend's photos back, the next start on this home leaves the friend out again,
    // without the photos of it that the session kept.
    add(kept, 0, 20);
    provider = SlotProvider::Create();
    context = MakeAccountContext(provider, world.uid, world.password, home);
    SignInOn(context, whole - 1);
    EXPECT_EQ(Held(*context)[W(kept)], 20u);
    EXPECT_EQ(Held(*context)[W(left)], 0u);
    EXPECT_EQ(context->GetFriends()->Find(W(left)).Unreadable, leftOut);
}

// A friend whose list cannot be read has the photos kept here shown in its place, and they take
// the room that list would have: a friend read after it finds the budget full by them, is left
// out for it and named so, and the sign-in takes no more than its budget.
TEST_F(SessionBudgetTest, AFriendsKeptPhotosTakeTheirRoomBeforeTheNextFriendIsRead) {
    const auto world = Seed(service, 2, 20, 0);
    const std::wstring home = FreshMediaFolder();
    SignInOn(MakeAccountContext(provider, world.uid, world.password, home), 1U << 30);
    std::vector<std::string> order;
    for (const auto& event : provider->Events<Logic::Event::RecordRefreshSucceeded>()) {
        order.push_back(core::wide_to_utf8(event.GetAccount()));
    }
    ASSERT_EQ(order.size(), 3u);
    const std::string unread = order[1];  // kept here from that first sign-in
    const std::string next = order[2];
    service.add_fault(lumivale::service::owner_list_fault(unread + "=status"));

    // What the sign-in takes with the list unread and nothing of that friend kept: the next
    // friend's list fits in it whole.
    provider = SlotProvider::Create();
    auto context = MakeAccountContext(provider, world.uid, world.password, FreshMediaFolder());
    const std::size_t withoutKept = SignInOn(context, 1U << 30);
    ASSERT_EQ(Held(*context)[W(next)], 20u);
    ASSERT_EQ(Held(*context)[W(unread)], 0u);

    // On that budget, at home: the kept photos come back and leave the next friend no room.
    provider = SlotProvider::Create();
    context = MakeAccountContext(provider, world.uid, world.password, home);
    EXPECT_LE(SignInOn(context, withoutKept), withoutKept);
    EXPECT_EQ(Held(*context)[W(unread)], 20u) << "the photos kept here are shown";
    EXPECT_EQ(Held(*context)[W(next)], 0u);
    EXPECT_EQ(context->GetFriends()->Find(W(next)).Unreadable,
              core::format(Logic::ListLeftOutText, W(next),
                           std::wstring(Logic::ListsTogetherTooLargeText)));
    EXPECT_NE(context->GetFriends()->Find(W(unread)).Unreadable, L"");
    EXPECT_LE(context->GetHeldLists().Held(), withoutKept);
    service.clear_faults();
}

// A friend left out for the budget keeps one copy of their list in the store, whatever the
// service's list held meanwhile: the next start that reads their list leaves the store exactly
// that list, and one that leaves them out again adds nothing.
TEST_F(SessionBudgetTest, AFriendLeftOutCostsTheStoreOneCopyOfTheirList) {
    const auto world = Seed(service, 2, 20, 0);
    const std::size_t whole =
        SignInOn(MakeAccountContext(provider, world.uid, world.password), 1U << 30);
    const auto read = provider->Events<Logic::Event::RecordRefreshSucceeded>();
    ASSERT_EQ(read.size(), 3u);
    const std::string left = core::wide_to_utf8(read[2].GetAccount());
    // The friend's photos all replaced by others, as a service that lists them anew would.
    const std::string jpeg = lumivale::test::Service::jpeg(8, 8, 1);
    int made = 0;
    const auto replace = [&] {
        std::vector<std::string> photos;
        for (const auto& item : service.store().media_of(left)) {
            photos.push_back(item.guid);
        }
        service.store().with([&](lumivale::service::State& state) {
            for (const auto& guid : photos) {
                state.erase_media(guid);
            }
        });
        for (int photo = 0; photo < 20; ++photo, ++made) {
            service.store().add_media(left, jpeg, jpeg, left + " " + std::to_string(made),
                                      {{"original.name", "P" + std::to_string(made) + ".JPG"}});
        }
    };
    const std::wstring home = FreshMediaFolder();
    const auto rowsOf = [&](const std::shared_ptr<Logic::UserContext>& context) {
        std::multiset<std::string> rows;
        for (const auto& row : RecordRows(context->GetCacheDatabase()->GetDatabasePath())) {
            if (row.find("|" + left + "|") != std::string::npos) {
                rows.insert(row);
            }
        }
        return rows;
    };
    const auto listed = [&] {
        std::multiset<std::string> rows;
        for (const auto& item : service.store().media_of(left)) {
            rows.insert(item.guid + "|" + left + "|" + item.description + "|");
        }
        return rows;
    };
    const auto start = [&](std::size_t budget) {
        provider = SlotProvider::Create();
        auto context = MakeAccountContext(provider, world.uid, world.password, home);
        SignInOn(context, budget);
        return context;
    };
    auto context = start(1U << 30);
    ASSERT_EQ(rowsOf(context), listed());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto kept = rowsOf(context);
        replace();
        context = start(whole - 1);
        EXPECT_EQ(Held(*context)[W(left)], 0u);
        EXPECT_EQ(rowsOf(context), kept) << "left out: the copy kept, nothing added";
        replace();
        context = start(1U << 30);
        EXPECT_EQ(rowsOf(context), listed()) << "read again: that list alone";
    }
}

}  // namespace
}  // namespace lumivale_test
