// Adding a friend when the service's answer is lost: the service recorded the invitation, so the
// add ends as added, with the friend listed; an add of an address the account already shares with
// lists that friend and says so; a refused add asks a signed-in account to sign in again and
// invites only the guest to join.
#include <algorithm>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/text.h"
#include "logic/account/jobs/friend_jobs.h"
#include "logic/account/jobs/record_jobs.h"
#include "logic/store/friend_cache.h"
#include "logic/store/guest_account.h"
#include "logic/store/record_cache.h"
#include "tests/controller/signed_in.h"
#include "tests/support/service_fixture.h"

namespace {

using lumivale::test::RecordingProvider;
namespace Ev = Logic::Event;

class FriendAddTest : public lumivale::test::ServiceEndpointsTest {
protected:
    void SetUp() override {
        ServiceEndpointsTest::SetUp();
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        me = service.add_account("me-" + name + "@example.org", "secret");
        bea = service.add_account("bea-" + name + "@example.org", "secret");
        context = lumivale::test::SignIn(provider, me.uid, me.password);
    }
    void TearDown() override {
        provider->ResetUserContext();
        context.reset();
        ServiceEndpointsTest::TearDown();
    }

    bool Listed(const std::string& uid) const {
        std::vector<Logic::Friend> friends;
        context->GetFriends()->CopyTo(friends);
        return std::any_of(friends.begin(), friends.end(), [&](const Logic::Friend& value) {
            return value.Name == core::utf8_to_wide(uid);
        });
    }

    std::vector<std::wstring> FailureTexts() const {
        std::vector<std::wstring> texts;
        for (const auto& event : provider->Events<Ev::FriendAddFailed>()) {
            texts.push_back(event.GetMessage());
        }
        return texts;
    }

    // Bea stops being a contact on the service; the next read of the contacts fails.
    void BeaLeavesThenAContactsReadFails() {
        service.store().with([&](lumivale::service::State& state) {
            state.remove_contact(me.uid, bea.uid);
            state.remove_contact(bea.uid, me.uid);
        });
        service.fail(lumivale::test::FaultKind::status, "/getcontacts");
        EXPECT_FALSE(Logic::FriendRefreshIOReq(provider).Execute());
        service.clear_faults();
    }

    lumivale::test::TestAccount me;
    lumivale::test::TestAccount bea;
    std::shared_ptr<RecordingProvider> provider = RecordingProvider::Create();
    std::shared_ptr<Logic::UserContext> context;
};

// The add's answer is cut off after the service carried it out (the first answer only, or every
// one): the contact list read again on the next try shows the friend, and the add ends as added.
TEST_F(FriendAddTest, AnAddWhoseAnswerWasLostEndsAddedWhenTheServiceListsTheFriend) {
    for (const int lost : {1, -1}) {
        SCOPED_TRACE(lost);
        const auto other =
            service.add_account("lost-" + std::to_string(lost + 1) + "@example.org", "secret");
        service.fail(lumivale::test::FaultKind::lost_reply, "/addcontacts", lost);
        provider->ClearRecords();
        EXPECT_TRUE(Logic::FriendAddIOReq(core::utf8_to_wide(other.uid), provider).Execute());
        service.clear_faults();
        EXPECT_EQ(service.store().contact_status(me.uid, other.uid), "nonauthorized");
        EXPECT_TRUE(FailureTexts().empty());
        ASSERT_EQ(provider->Count<Ev::FriendAddSucceeded>(), 1U);
        EXPECT_EQ(provider->Events<Ev::FriendAddSucceeded>()[0].GetFriend().Name,
                  core::utf8_to_wide(other.uid));
        EXPECT_TRUE(Listed(other.uid));
    }
}

// Shared already on the service (an earlier add whose every try went unanswered), though not
// listed here: the add says so, and the friend is listed.
TEST_F(FriendAddTest, AnAddOfAFriendTheServiceHasSaysSoAndListsIt) {
    service.store().add_contact(me.uid, bea.uid);
    ASSERT_FALSE(Listed(bea.uid));
    EXPECT_FALSE(Logic::FriendAddIOReq(core::utf8_to_wide(bea.uid), provider).Execute());
    EXPECT_EQ(FailureTexts(), std::vector<std::wstring>{Logic::AlreadySharingText});
    EXPECT_TRUE(Listed(bea.uid));
    EXPECT_EQ(provider->Count<Ev::FriendRefreshSucceeded>(), 1U);
}

// The service refuses (403) the add: the account whose password was changed elsewhere (or the
// one whose credential the service forgot) is asked to sign in again, never invited to join; the
// guest account, which the service refuses by design, is invited to join.
TEST_F(FriendAddTest, ARefusedAccountIsAskedToSignInAgainAndOnlyTheGuestToJoin) {
    const std::wstring friendAddress = core::utf8_to_wide(bea.uid);
    service.store().with([&](auto& state) { state.accounts.at(me.uid).hash = "changed"; });
    EXPECT_FALSE(Logic::FriendAddIOReq(friendAddress, provider).Execute());
    EXPECT_EQ(FailureTexts(), std::vector<std::wstring>{Logic::CredentialRefusedText});

    provider->ResetUserContext();
    const std::string guest = core::wide_to_utf8(Logic::GetGuestLogin());
    service.add_account(guest, core::wide_to_utf8(Logic::GetGuestPassword()));
    context =
        lumivale::test::SignIn(provider, guest, core::wide_to_utf8(Logic::GetGuestPassword()));
    service.fail_with_status(403, "/addcontacts");
    EXPECT_FALSE(Logic::FriendAddIOReq(friendAddress, provider).Execute());
    EXPECT_EQ(FailureTexts(),
              (std::vector<std::wstring>{Logic::CredentialRefusedText, Logic::JoinServiceText}));
}

}  // namespace

namespace {

// The photo list the sign-in kept of each owner, in the account's metadata folder; a list of
// someone no longer among the contacts goes with the next whole read of the contacts, never with
// a failed one, and nothing else there goes.
TEST_F(FriendAddTest, AKeptPhotoListGoesWhenItsOwnerIsNoLongerAContact) {
    service.store().connect(me.uid, bea.uid);
    const std::filesystem::path folder =
        core::to_path(Logic::MetadataFolder(context->GetStorageFolder()));
    std::filesystem::create_directories(folder);
    const auto kept = [&](const std::string& name) {
        return std::filesystem::exists(folder / name);
    };
    // The lists of the account and its friend, one of an owner gone long ago, and files that are
    // no photo lists.
    for (const std::string& name : {"photos-" + me.uid + ".xml", "photos-" + bea.uid + ".xml",
                                    std::string("photos-gone@example.org.xml"),
                                    std::string("photos-notes.txt"), std::string("contacts.xml")}) {
        std::ofstream(folder / name) << "<x/>";
    }
    ASSERT_TRUE(Logic::FriendRefreshIOReq(provider).Execute());
    EXPECT_TRUE(kept("photos-" + bea.uid + ".xml")) << "a friend's list stays";
    EXPECT_FALSE(kept("photos-gone@example.org.xml"));
    std::ofstream(folder / "photos-gone@example.org.xml") << "<x/>";
    ASSERT_NO_FATAL_FAILURE(BeaLeavesThenAContactsReadFails());
    EXPECT_TRUE(kept("photos-" + bea.uid + ".xml")) << "a failed read removes nothing";
    EXPECT_TRUE(kept("photos-gone@example.org.xml"));

    ASSERT_TRUE(Logic::FriendRefreshIOReq(provider).Execute());
    EXPECT_FALSE(kept("photos-" + bea.uid + ".xml"));
    EXPECT_FALSE(kept("photos-gone@example.org.xml"));
    EXPECT_TRUE(kept("photos-" + me.uid + ".xml"));
    EXPECT_TRUE(kept("photos-notes.txt"));
    EXPECT_TRUE(kept("contacts.xml"));
}

}  // namespace

namespace {

// The photo records of someone no longer among the contacts leave the cache and the store with the
// next whole read of the contacts (their row too), never with a failed one; the account's own and
// a current friend's stay.
TEST_F(FriendAddTest, ARecordGoesWhenItsOwnerIsNoLongerAContact) {
    const auto cal = service.add_account("cal-former@example.org", "secret");
    service.store().connect(me.uid, bea.uid);
    service.store().connect(me.uid, cal.uid);
    const std::vector<std::pair<std::string, std::size_t>> photos = {
        {me.uid, 2}, {bea.uid, 3}, {cal.uid, 2}};
    for (const auto& [owner, count] : photos) {
        for (std::size_t i = 0; i < count; ++i) {
            service.add_photo(owner, "photo " + std::to_string(i));
        }
    }
    ASSERT_TRUE(Logic::FriendRefreshIOReq(provider).Execute());
    for (const auto& [owner, count] : photos) {
        ASSERT_TRUE(Logic::RecordRefreshIOReq(core::utf8_to_wide(owner), provider).Execute());
    }
    // Each owner's records: {held in the cache, kept in the store}, and whether its row is kept.
    const auto held = [&](const std::string& uid) {
        const std::wstring owner = core::utf8_to_wide(uid);
        std::size_t stored = 0;
        for (const auto& record : context->GetCacheDatabase()->LoadRecords()) {
            stored += record->GetOwner() == owner ? 1U : 0U;
        }
        return std::make_pair(context->GetRecords()->CountRecords(owner, false), stored);
    };
    const auto rowKept = [&](const std::string& uid) {
        const auto users = context->GetCacheDatabase()->LoadUsers();
        return std::any_of(users.begin(), users.end(), [&](const Logic::Friend& value) {
            return value.Name == core::utf8_to_wide(uid);
        });
    };
    for (const auto& [owner, count] : photos) {
        ASSERT_EQ(held(owner), std::make_pair(count, count)) << owner;
    }
    ASSERT_NO_FATAL_FAILURE(BeaLeavesThenAContactsReadFails());
    EXPECT_EQ(held(bea.uid), std::make_pair(std::size_t{3}, std::size_t{3}))
        << "a failed read removes nothing";
    EXPECT_TRUE(rowKept(bea.uid));

    // One of them held only by the store, as after a sign-in that did not read it back.
    context->GetRecords()->RemoveAll(
        {context->GetRecords()->CopyRecordsOf(core::utf8_to_wide(bea.uid)).front()});
    ASSERT_EQ(held(bea.uid), std::make_pair(std::size_t{2}, std::size_t{3}));

    ASSERT_TRUE(Logic::FriendRefreshIOReq(provider).Execute());
    EXPECT_EQ(held(bea.uid), std::make_pair(std::size_t{0}, std::size_t{0}));
    EXPECT_FALSE(rowKept(bea.uid));
    EXPECT_EQ(held(me.uid), std::make_pair(std::size_t{2}, std::size_t{2}));
    EXPECT_EQ(held(cal.uid), std::make_pair(std::size_t{2}, std::size_t{2}));
    EXPECT_TRUE(rowKept(cal.uid));
}

}  // namespace
