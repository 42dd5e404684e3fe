// A poll's re-reads of marked friends' lists share a short bound of their own: a friend whose list
// trickles holds the poll, and so the job thread, no longer than that, whatever the longer bound of
// one friend's list, nor do the notifications that friend sends; the friend stays marked and named,
// and their next re-read waits a longer gap.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/format.h"
#include "core/text.h"
#include "logic/account/jobs/event_jobs.h"
#include "logic/account/jobs/friend_jobs.h"
#include "logic/account/jobs/record_jobs.h"
#include "logic/account/jobs/refusal_text.h"
#include "tests/controller/signed_in.h"
#include "tests/support/service_fixture.h"
#include "tools/service/faults.h"

namespace {

using namespace std::chrono_literals;
using lumivale::test::RecordingProvider;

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

}  // namespace
