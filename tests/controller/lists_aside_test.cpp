// Friends' photo lists read again for a view that opens (Controller::RecordRefreshAside), against
// the local service: while one friend's list is held by the service, the user's own actions
// (slideshow next and previous, View New Photos, Add Photos) are served on the job thread, and
// the list is stored once it comes, asked for once however often the view opened meanwhile; a
// friend whose list is not due is not asked for at all: one marked, one left out for the room
// its list would take, one no longer sharing, one whose list was read a moment ago.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "core/text.h"
#include "logic/account/context/held_lists.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/controller.h"
#include "logic/account/jobs/friend_jobs.h"
#include "logic/account/jobs/record_jobs.h"
#include "logic/account/jobs/record_refresh_aside.h"
#include "logic/account/jobs/refusal_text.h"
#include "logic/store/cache_database.h"
#include "logic/store/friend_cache.h"
#include "logic/store/record_cache.h"
#include "tests/controller/signed_in.h"
#include "tests/controller/upload_fixture.h"
#include "tests/support/queued_jobs.h"
#include "tests/support/waits.h"

namespace {

using namespace std::chrono_literals;
namespace Ev = Logic::Event;
using lumivale::test::WaitUntil;

class AsideListsTest : public lumivale::test::UploadServiceTest {
protected:
    void SetUp() override {
        UploadServiceTest::SetUp();
        alice = service.add_account("alice@example.org", "secret");
    }
    void TearDown() override {
        service.release_stalls();
        EXPECT_TRUE(lumivale::test::WaitForAsideJobs());
        Logic::SetListFreshFor(60s);
        UploadServiceTest::TearDown();
    }

    // A friend of alice's, sharing photos with her, with `photos` photos of their own.
    std::wstring Friend(const std::string& uid, int photos) {
        service.add_account(uid, "secret");
        service.store().connect(alice.uid, uid);
        for (int photo = 0; photo < photos; ++photo) {
            service.add_photo(uid, "Photo " + std::to_string(photo));
        }
        return core::utf8_to_wide(uid);
    }
    // alice signed in with her friends listed.
    std::shared_ptr<Logic::UserContext> SignIn() {
        auto context = lumivale::test::SignIn(provider, alice.uid, alice.password);
        EXPECT_TRUE(Logic::FriendRefreshIOReq(provider).Execute());
        return context;
    }
    // The photo lists of the owner asked for since the requests were last cleared.
    std::size_t ListsOf(const std::wstring& owner) const {
        const std::string uid = "uid=\"" + core::wide_to_utf8(owner) + "\"";
        std::size_t asked = 0;
        for (const auto& request : service.requests_to("/getusermedia")) {
            asked += request.body.find(uid) != std::string::npos ? 1U : 0U;
        }
        return asked;
    }
    template <class E>
    std::size_t RefreshesOf(const std::wstring& owner) const {
        std::size_t count = 0;
        for (const auto& event : provider->Events<E>()) {
            count += event.GetAccount() == owner ? 1U : 0U;
        }
        return count;
    }

    lumivale::test::TestAccount alice;
    Logic::Controller controller{provider};
};

// One friend's list held by the service (its reply stalled) while My Lumivale opens, and opens
// again: next, previous, View New Photos and Add Photos each come back while that list is still
// out; once it comes it is stored, and it was asked for once.
TEST_F(AsideListsTest, AFriendsListHeldAtTheServiceHoldsNoneOfTheUsersActions) {
    const std::wstring bob = Friend("bob@example.org", 3);
    const auto context = SignIn();
    ASSERT_TRUE(context);
    auto held =
        lumivale::test::Service::fault_for(lumivale::test::FaultKind::stall, "/getusermedia");
    held.body_contains = "uid=\"bob@example.org\"";
    service.add_fault(held);
    // Every opening asks again: only the read waiting or running keeps a second one out.
    Logic::SetListFreshFor(0ms);
    service.clear_requests();
    provider->ClearRecords();
    controller.RecordRefreshAside(bob);
    ASSERT_TRUE(service.wait_for_stalls(1)) << "bob's list is asked for";
    controller.RecordRefreshAside(bob);

    provider->SetAnswer(L"NavigateNext", true);
    provider->SetAnswer(L"NavigatePrev", true);
    controller.NavigateNext();
    controller.NavigatePrev();
    controller.RecordGetUnshown(bob);
    controller.RecordPut(UploadServiceTest::Photo("added.jpg", 7), L"Added");
    const auto served = [&] {
        return provider->Count<Ev::NavigateNextPending>() == 1 &&
               provider->Count<Ev::NavigatePrevPending>() == 1 &&
               provider->Count<Ev::RecordGetUnshownSucceeded>() == 1 &&
               provider->Count<Ev::RecordPutSucceeded>() == 1;
    };
    ASSERT_TRUE(WaitUntil([&] { return served() || provider->Count<Ev::RecordPutFailed>() > 0; }))
        << "the user's actions were served";
    EXPECT_TRUE(served());
    EXPECT_EQ(RefreshesOf<Ev::RecordRefreshSucceeded>(bob), 0U) << "bob's list is still out";
    EXPECT_EQ(RefreshesOf<Ev::RecordRefreshFailed>(bob), 0U) << "bob's list is still out";
    EXPECT_EQ(service.store().media_of(alice.uid).size(), 1U) << "the photo added went";

    service.release_stalls();
    ASSERT_TRUE(WaitUntil([&] { return RefreshesOf<Ev::RecordRefreshSucceeded>(bob) == 1; }));
    EXPECT_EQ(context->GetRecords()->CountRecords(bob, true), 3U);
    EXPECT_TRUE(context->GetFriends()->Find(bob).Unreadable.empty());
    ASSERT_TRUE(lumivale::test::WaitForAsideJobs());
    EXPECT_EQ(ListsOf(bob), 1U) << "asked for once, however often the view opened meanwhile";
    EXPECT_EQ(RefreshesOf<Ev::RecordRefreshFailed>(bob), 0U);
}

// At each opening only the lists that are due are asked for. The first opening reads the list of
// the one friend not read yet, none of the others; the second, a moment later, reads nothing:
// that list was read a moment ago. Once lists no longer stay fresh, the next opening reads it
// again, and the list read before the first opening too.
TEST_F(AsideListsTest, AnOpeningAsksOnlyForTheListsThatAreDue) {
    const std::wstring bob = Friend("bob@example.org", 2);    // not read yet: due
    const std::wstring carl = Friend("carl@example.org", 2);  // marked, read at its turn
    const std::wstring dora = Friend("dora@example.org", 2);  // left out for the room
    const std::wstring erin = Friend("erin@example.org", 2);  // read a moment ago
    service.add_account("fay@example.org", "secret");
    service.store().add_contact(alice.uid, "fay@example.org");  // invited, not sharing
    const std::wstring fay = L"fay@example.org";
    const auto context = SignIn();
    ASSERT_TRUE(context);
    ASSERT_TRUE(Logic::RecordRefreshIOReq(erin, provider).Execute());
    Logic::Friend marked = context->GetFriends()->Find(carl);
    marked.Unreadable = Logic::LeftOutSentence(carl, Logic::ListNotSentText);
    ASSERT_TRUE(context->GetFriends()->Update(marked));
    Logic::HeldLists& held = context->GetHeldLists();
    held.NoRoom(dora, held.RoomFor(dora));
    ASSERT_FALSE(held.MayRead(dora));

    const std::vector<std::wstring> shown{fay, carl, dora, erin, bob};
    // One opening of the Friends section; answers the friends whose list it asked for.
    const auto open = [&] {
        service.clear_requests();
        provider->ClearRecords();
        for (const auto& name : shown) {
            controller.RecordRefreshAside(name);
        }
        EXPECT_TRUE(lumivale::test::WaitForAsideJobs());
        std::vector<std::wstring> asked;
        for (const auto& name : shown) {
            if (ListsOf(name) != 0) {
                asked.push_back(name);
            }
            EXPECT_EQ(ListsOf(name), RefreshesOf<Ev::RecordRefreshSucceeded>(name));
            EXPECT_EQ(RefreshesOf<Ev::RecordRefreshFailed>(name), 0U);
        }
        return asked;
    };
    EXPECT_EQ(open(), std::vector<std::wstring>{bob});
    EXPECT_EQ(context->GetRecords()->CountRecords(bob, true), 2U);
    EXPECT_EQ(open(), std::vector<std::wstring>{}) << "a second opening a moment later";
    Logic::SetListFreshFor(0ms);
    EXPECT_EQ(open(), (std::vector<std::wstring>{erin, bob}));
    EXPECT_EQ(context->GetFriends()->Find(carl).Unreadable, marked.Unreadable);
    EXPECT_FALSE(held.MayRead(dora)) << "still left out";
}

// A list read aside stores what changed on the service: the photo deleted there leaves the
// caches, the store and the friend's count, the photos added join them, and the photos already
// held keep the records they had; the views are told of both.
TEST_F(AsideListsTest, AListReadAsideStoresWhatChangedOnTheService) {
    const std::wstring bob = Friend("bob@example.org", 0);
    std::vector<std::string> photos;
    for (int photo = 0; photo < 3; ++photo) {
        photos.push_back(service.add_photo("bob@example.org", "Kept " + std::to_string(photo)));
    }
    const auto context = SignIn();
    ASSERT_TRUE(context);
    ASSERT_TRUE(Logic::RecordRefreshIOReq(bob, provider).Execute());
    const auto heldBefore = context->GetRecords()->CopyRecordsOf(bob);
    ASSERT_EQ(heldBefore.size(), 3U);
    service.store().with([&](lumivale::service::State& state) { state.erase_media(photos[0]); });
    const std::string added = service.add_photo("bob@example.org", "New");
    const auto database = context->GetCacheDatabase();
    const auto stored = [&](const std::string& guid) {
        return database->KeepsPhoto(bob, core::utf8_to_wide(guid));
    };
    ASSERT_EQ(stored(photos[0]), true);

    Logic::SetListFreshFor(0ms);
    provider->ClearRecords();
    controller.RecordRefreshAside(bob);
    ASSERT_TRUE(lumivale::test::WaitForAsideJobs());
    ASSERT_EQ(RefreshesOf<Ev::RecordRefreshSucceeded>(bob), 1U);
    const auto gone = provider->Events<Ev::RecordsGone>();
    ASSERT_EQ(gone.size(), 1U);
    ASSERT_EQ(gone[0].GetRecords().size(), 1U);
    EXPECT_EQ(gone[0].GetRecords()[0]->GetGuid(), core::utf8_to_wide(photos[0]));
    const auto joined = provider->Events<Ev::RecordsAdded>();
    ASSERT_EQ(joined.size(), 1U);
    ASSERT_EQ(joined[0].GetRecords().size(), 1U);
    EXPECT_EQ(joined[0].GetRecords()[0]->GetGuid(), core::utf8_to_wide(added));
    EXPECT_EQ(stored(photos[0]), false) << "its row went";
    EXPECT_EQ(stored(photos[1]), true);
    EXPECT_EQ(stored(added), true) << "the new photo's row is written";
    EXPECT_EQ(context->GetFriends()->Find(bob).PhotoCount, 3);
    const auto heldAfter = context->GetRecords()->CopyRecordsOf(bob);
    EXPECT_EQ(heldAfter.size(), 3U);
    for (const auto& record : heldBefore) {
        if (record->GetGuid() != core::utf8_to_wide(photos[0])) {
            EXPECT_NE(std::find(heldAfter.begin(), heldAfter.end(), record), heldAfter.end())
                << "a photo held keeps its record";
        }
    }
}

}  // namespace
