// The Friends section against the local service, with the real controller and its job thread:
// a refreshed list, the viewing check box stored in the account and the playlist rebuilt for
// every shown owner, "start sharing" with someone who added the user, and "remove".
#include "interop/endpoints.h"
#include "logic/account/jobs/controller.h"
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
        RunOnJobThread([] {});
        SharePanelFixture::TearDown();
        lumivale::test::Service::clear_environment();
        Interop::ResetEndpoints();
    }
    std::string Status(const std::string& owner, const std::string& other) {
        return service_.store().contact_status(owner, other);
    }

    lumivale::test::Service service_;
};

TEST_F(ShareServiceTest, ViewingStartSharingAndRemoveReachTheAccountAndTheService) {
    const auto me = service_.add_account("sharer@example.org", "secret");
    const auto bea = service_.add_account("bea@example.org", "secret");
    const auto cyd = service_.add_account("cyd@example.org", "secret");
    service_.store().add_contact(bea.uid, me.uid);  // bea added me: not in my list
    service_.store().connect(me.uid, cyd.uid);
    // The account's context is made on the job thread, as a sign-in makes it.
    // The job writes into a holder of its own, never into this thread's stack.
    auto made = std::make_shared<std::shared_ptr<Logic::UserContext>>();
    RunOnJobThread(
        [this, made, uid = me.uid, password = me.password] { *made = SignIn(uid, password); });
    const std::shared_ptr<Logic::UserContext> context = *made;
    const std::wstring b = L"bea@example.org", c = L"cyd@example.org";

    controller_->FriendRefresh();
    ASSERT_TRUE(PumpUntil([&] { return List().GetItemCount() == 2; }));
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

}  // namespace
