// The Friends section against the local service, with the real controller and its job thread:
// a refreshed list, the viewing check box stored in the account and the playlist rebuilt for
// every shown owner, "start sharing" with someone who added the user, "remove", status texts
// that say what happened, an acceptance while the section is open, the friends' photo lists read
// again at each opening when they are due, and the user's own actions served while one is out.
#include <atomic>
#include <chrono>

#include "interop/endpoints.h"
#include "logic/account/jobs/controller.h"
#include "logic/account/jobs/friend_jobs.h"
#include "logic/account/jobs/record_refresh_aside.h"
#include "share_panel_fixture.h"
#include "tests/support/queued_jobs.h"
#include "tests/support/service_fixture.h"

namespace {

using Client::MyLumivaleFriendList;
using lumivale::test::PumpUntil;
using lumivale::test::RunOnJobThread;

class ShareServiceTest : public lumivale::test::SharePanelFixture<Logic::Controller> {
protected:
    void SetUp() override {
        service_.export_environment();
        Interop::ResetEndpoints();
        SharePanelFixture::SetUp();
    }
    void TearDown() override {
        service_.release_stalls();
        lumivale::test::WaitForAsideJobs();
        RunOnJobThread([] {});
        Logic::SetListFreshFor(std::chrono::seconds(60));
        SharePanelFixture::TearDown();
        lumivale::test::Service::clear_environment();
        Interop::ResetEndpoints();
    }
    std::string Status(const std::string& owner, const std::string& other) {
        return service_.store().contact_status(owner, other);
    }

    // The account signed in (its context made on the job thread, as a sign-in makes it), with
    // its friend list read.
    std::shared_ptr<Logic::UserContext> SignInAndRefresh(const lumivale::test::TestAccount& me,
                                                         int friends) {
        // The job writes into a holder of its own, never into this thread's stack.
        auto made = std::make_shared<std::shared_ptr<Logic::UserContext>>();
        RunOnJobThread(
            [this, made, uid = me.uid, password = me.password] { *made = SignIn(uid, password); });
        controller_->FriendRefresh();
        EXPECT_TRUE(PumpUntil([&] { return List().GetItemCount() == friends; }));
        return *made;
    }

    lumivale::test::Service service_;
};

TEST_F(ShareServiceTest, ViewingStartSharingAndRemoveReachTheAccountAndTheService) {
    const auto me = service_.add_account("sharer@example.org", "secret");
    const auto bea = service_.add_account("bea@example.org", "secret");
    const auto cyd = service_.add_account("cyd@example.org", "secret");
    service_.store().add_contact(bea.uid, me.uid);  // bea added me: not in my list
    service_.store().connect(me.uid, cyd.uid);
    const std::shared_ptr<Logic::UserContext> context = SignInAndRefresh(me, 2);
    ASSERT_EQ(List().GetItemCount(), 2);
    const std::wstring b = L"bea@example.org", c = L"cyd@example.org";
    EXPECT_EQ(Row(b), 0);
    EXPECT_EQ(Cell(b, MyLumivaleFriendList::Actions), QStringLiteral("start sharing"));
    EXPECT_EQ(Cell(c, MyLumivaleFriendList::Viewing), QStringLiteral("true"));

    // Viewing off: stored in the account, announced, and the playlist of every shown owner.
    ClickCell(c, MyLumivaleFriendList::Viewing);
    EXPECT_EQ(Cell(c, MyLumivaleFriendList::Viewing), QStringLiteral("false"));
    EXPECT_FALSE(context->GetFriends()->IsShown(c));
    ASSERT_EQ(watch_.Updated().size(), 1u);
    EXPECT_EQ(watch_.Updated()[0].Name, c);
    EXPECT_FALSE(watch_.Updated()[0].IsShown);
    EXPECT_EQ(watch_.FilterOwners(), std::vector<std::wstring>{L""});

    // Start sharing with bea, who added me: both sides are friends now.
    ClickCell(b, MyLumivaleFriendList::Actions);
    ASSERT_TRUE(PumpUntil(
        [&] { return Cell(b, MyLumivaleFriendList::Actions) == QLatin1String("remove"); }));
    EXPECT_EQ(Status(me.uid, bea.uid), "authorized");
    EXPECT_EQ(Status(bea.uid, me.uid), "authorized");
    EXPECT_EQ(Cell(b, MyLumivaleFriendList::View), QStringLiteral("slideshow"));

    // Remove cyd: asked of the service once, the row goes.
    service_.clear_requests();
    ClickCell(c, MyLumivaleFriendList::Actions);
    ASSERT_TRUE(PumpUntil([&] { return Row(c) == -1; }));
    EXPECT_EQ(service_.requests_to("/removecontacts").size(), 1u);
    EXPECT_EQ(StatusText(), QStringLiteral("Friend has been removed."));
    EXPECT_EQ(List().GetItemCount(), 1);
}

// The user's own address (in any letter case) is named as such and never sent; a later action
// does not leave that text standing; "start sharing" with a friend who asked first says that
// sharing has started.
TEST_F(ShareServiceTest, TheStatusSaysWhatHappened) {
    const auto me = service_.add_account("teller@example.org", "secret");
    const auto bea = service_.add_account("bea@example.org", "secret");
    const auto cyd = service_.add_account("cyd@example.org", "secret");
    service_.store().add_contact(bea.uid, me.uid);
    service_.store().connect(me.uid, cyd.uid);
    const auto context = SignInAndRefresh(me, 2);
    ASSERT_TRUE(context);
    const std::wstring b = L"bea@example.org", c = L"cyd@example.org";
    ASSERT_TRUE(PumpUntil([&] { return model_->IsConnected(); }));

    service_.clear_requests();
    panel_->Email()->setFocus();
    QTest::keyClicks(panel_->Email(), QStringLiteral("Teller@Example.org"));
    QTest::keyClick(panel_->Email(), Qt::Key_Return);
    ASSERT_TRUE(PumpUntil([&] { return !StatusText().isEmpty(); }));
    EXPECT_EQ(StatusText().toStdWString(), Logic::OwnAddressText);
    EXPECT_TRUE(service_.requests_to("/addcontacts").empty());

    ClickCell(c, MyLumivaleFriendList::Viewing);
    EXPECT_EQ(Cell(c, MyLumivaleFriendList::Viewing), QStringLiteral("false"));
    EXPECT_EQ(StatusText(), QString()) << "the viewing change replaced the old text";

    ClickCell(b, MyLumivaleFriendList::Actions);
    ASSERT_TRUE(PumpUntil([&] { return !StatusText().isEmpty(); }));
    EXPECT_EQ(StatusText(), QStringLiteral("You are now sharing photos with bea@example.org."));
    EXPECT_EQ(Cell(b, MyLumivaleFriendList::Actions), QStringLiteral("remove"));
}

// A friend invited from an empty list accepts while the section is open: the notice of the
// acceptance turns the row into a sharing friend's, its "slideshow" link is shown whole, and the
// strip that said the invitation awaits approval says that sharing started.
TEST_F(ShareServiceTest, AnAcceptanceWhileTheListIsOpenShowsTheLinkWholeAndTheStripFollows) {
    const auto me = service_.add_account("asker@example.org", "secret");
    const auto bea = service_.add_account("bea@example.org", "secret");
    const auto context = SignInAndRefresh(me, 0);
    ASSERT_TRUE(context);
    RunOnJobThread([] {});
    panel_->OnOpened();
    ASSERT_TRUE(PumpUntil([&] { return model_->IsConnected(); }));
    const std::wstring b = L"bea@example.org";

    panel_->Email()->setFocus();
    QTest::keyClicks(panel_->Email(), QString::fromStdWString(b));
    QTest::keyClick(panel_->Email(), Qt::Key_Return);
    ASSERT_TRUE(PumpUntil([&] { return Row(b) != -1 && !StatusText().isEmpty(); }));
    EXPECT_EQ(StatusText(),
              QStringLiteral("Invite to share photos has been sent. Awaiting approval."));
    EXPECT_EQ(Cell(b, MyLumivaleFriendList::View), QString());

    service_.store().add_contact(bea.uid, me.uid);  // bea accepts
    controller_->EventGetNew();
    ASSERT_TRUE(PumpUntil(
        [&] { return Cell(b, MyLumivaleFriendList::View) == QLatin1String("slideshow"); }));
    const QFontMetrics metrics(List().TextFont());
    EXPECT_GE(List().GetShownColumnWidth(MyLumivaleFriendList::View),
              metrics.horizontalAdvance(QStringLiteral("slideshow")) + 20)
        << "the link is shown whole";
    EXPECT_TRUE(PumpUntil([&] {
        return StatusText() == QLatin1String("You are now sharing photos with bea@example.org.");
    })) << StatusText().toStdString();
    RunOnJobThread([] {});
}

// What the user's actions brought back, on whichever thread.
class ActionWatch : public Logic::IEventObserver {
public:
    using IEventObserver::OnEvent;
    void OnEvent(const Logic::Event::NavigateNextPending&) override { ++next; }
    void OnEvent(const Logic::Event::NavigateNextFailed&) override { ++next; }
    void OnEvent(const Logic::Event::RecordGetUnshownSucceeded&) override { ++viewNew; }
    void OnEvent(const Logic::Event::RecordGetUnshownFailed&) override { ++viewNew; }
    void OnEvent(const Logic::Event::RecordRefreshSucceeded&) override { ++refreshed; }
    void OnEvent(const Logic::Event::RecordRefreshFailed&) override { ++refreshed; }
    std::atomic<int> next{0};
    std::atomic<int> viewNew{0};
    std::atomic<int> refreshed{0};
};

// A sharing friend's list held by the service (its reply stalled) as the section opens: the
// slideshow's next and View New Photos are served while it is out, and once it comes the friend's
// "Sharing" count follows it. Opening again a moment later asks for no list.
TEST_F(ShareServiceTest, AFriendsListOutAtTheOpeningHoldsNeitherNextNorViewNewPhotos) {
    const auto me = service_.add_account("opener@example.org", "secret");
    const auto bea = service_.add_account("bea@example.org", "secret");
    service_.store().connect(me.uid, bea.uid);
    for (int index = 0; index < 3; ++index) {
        service_.add_photo(bea.uid);
    }
    const auto context = SignInAndRefresh(me, 1);
    ASSERT_TRUE(context);
    const std::wstring b = L"bea@example.org";
    ActionWatch watch;
    model_->Subscribe(&watch);
    const std::shared_ptr<void> unsubscribe(nullptr, [&](void*) { model_->Unsubscribe(&watch); });
    auto held =
        lumivale::test::Service::fault_for(lumivale::test::FaultKind::stall, "/getusermedia");
    held.body_contains = "uid=\"bea@example.org\"";
    service_.add_fault(held);

    panel_->OnOpened();
    ASSERT_TRUE(service_.wait_for_stalls(1)) << "bea's list is asked for";
    controller_->NavigateNext();
    controller_->RecordGetUnshown(b);
    EXPECT_TRUE(PumpUntil([&] { return watch.next == 1 && watch.viewNew == 1; }));
    EXPECT_EQ(watch.refreshed, 0) << "bea's list is still out";

    service_.release_stalls();
    EXPECT_TRUE(PumpUntil([&] { return Cell(b, MyLumivaleFriendList::Sharing) == "3"; }))
        << Cell(b, MyLumivaleFriendList::Sharing).toStdString();
    service_.clear_requests();
    panel_->OnOpened();
    ASSERT_TRUE(lumivale::test::WaitForAsideJobs());
    EXPECT_TRUE(service_.requests_to("/getusermedia").empty()) << "read a moment ago";
}

// How a sharing friend's photo list changes on the service between two openings of the section.
struct ListChange {
    const char* name;
    int before;  // photos on the service at the first opening
    int erased;  // of those, taken away before the second opening
    int added;   // new ones added before the second opening
};

void PrintTo(const ListChange& change, std::ostream* out) {
    *out << change.name;
}

class SharingCountTest : public ShareServiceTest,
                         public ::testing::WithParamInterface<ListChange> {};

// The service tells nobody of a deleted photo, and a new one is announced only with the next
// poll: each time the section opens once the lists read no longer count as fresh (here at once),
// every sharing friend's photo list is read again and the friend's "Sharing" count follows that
// list, down as well as up; a friend who has not answered is not read.
TEST_P(SharingCountTest, TheSharingCountFollowsTheServicesListEachTimeTheSectionOpens) {
    const ListChange& change = GetParam();
    const auto me = service_.add_account("counter@example.org", "secret");
    const auto bea = service_.add_account("bea@example.org", "secret");
    const auto cyd = service_.add_account("cyd@example.org", "secret");
    service_.store().connect(me.uid, bea.uid);
    service_.store().add_contact(me.uid, cyd.uid);  // invited, not yet answered
    std::vector<std::string> photos;
    for (int index = 0; index < change.before; ++index) {
        photos.push_back(service_.add_photo(bea.uid));
    }
    const auto context = SignInAndRefresh(me, 2);
    ASSERT_TRUE(context);
    const std::wstring b = L"bea@example.org";
    const auto sharing = [&] { return Cell(b, MyLumivaleFriendList::Sharing); };
    Logic::SetListFreshFor(std::chrono::milliseconds(0));

    service_.clear_requests();
    panel_->OnOpened();
    const QString first = QString::number(change.before);
    // The read ends, or a second opening while it runs would find it running and ask nothing.
    ASSERT_TRUE(lumivale::test::WaitForAsideJobs());
    EXPECT_TRUE(PumpUntil([&] { return sharing() == first; })) << sharing().toStdString();

    service_.store().with([&](lumivale::service::State& state) {
        for (int index = 0; index < change.erased; ++index) {
            state.erase_media(photos[index]);
        }
    });
    for (int index = 0; index < change.added; ++index) {
        service_.add_photo(bea.uid);
    }
    const int after = change.before - change.erased + change.added;
    panel_->OnOpened();
    const QString second = QString::number(after);
    EXPECT_TRUE(PumpUntil([&] { return sharing() == second; })) << sharing().toStdString();
    EXPECT_EQ(context->GetFriends()->Find(b).PhotoCount, after);
    ASSERT_TRUE(lumivale::test::WaitForAsideJobs());
    EXPECT_EQ(service_.requests_to("/getusermedia").size(), 2u) << "bea's list, once a time";
}

INSTANTIATE_TEST_SUITE_P(ShareServiceTest, SharingCountTest,
                         ::testing::Values(ListChange{"Deletions", 4, 3, 0},
                                           ListChange{"FirstPhoto", 0, 0, 1},
                                           ListChange{"Additions", 2, 0, 3},
                                           ListChange{"Both", 3, 2, 1}),
                         [](const ::testing::TestParamInfo<ListChange>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
