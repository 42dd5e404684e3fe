// The guest failure overlay over a recording controller: only the guest's failures shown, Retry
// one sign-in at a time, of the remembered account first, else of the guest with its own stored
// settings, and the guest remembered only once its sign-in succeeded.
#include <gtest/gtest.h>

#include <QLabel>

#include "logic/account/context/user_context.h"
#include "logic/events/events.h"
#include "logic/store/guest_account.h"
#include "overlay_fixture.h"

namespace {

using lumivale::test::OverlayTest;
using lumivale::test::PumpUntil;
using lumivale::test::Remember;
using lumivale::test::SaveSettings;

// Retry signs in the account the guest stood in for (the remembered one) with its kept
// settings; with none remembered, the guest again with its own. The guest becomes the remembered
// account only once a sign-in Retry started succeeded.
TEST_F(OverlayTest, RetrySignsInTheRememberedAccountFirstAndRemembersTheGuestOnlyOnSuccess) {
    const std::wstring guest = Logic::GetGuestLogin();
    const std::wstring real = L"real@example.org";
    SaveSettings(guest, 7777);
    SaveSettings(real, 8888);
    Remember(real);
    // A guest sign-in that Retry did not start (the start-up's) leaves the remembered account.
    model_->Fire(Logic::Event::AccountLogInSucceeded(guest));
    EXPECT_EQ(Logic::AppRegistry::instance()->GetRecentUser(), real);
    model_->OpenWindow(Client::GuestLoginFailView::ViewId);
    model_->Fire(Logic::Event::AccountLogInFailed(real, L"not the guest's"));
    EXPECT_TRUE(Message(guest_).isEmpty()) << "only the guest's failures";
    model_->Fire(Logic::Event::AccountLogInFailed(guest, L"The guest cannot sign in."));
    EXPECT_EQ(Message(guest_), QStringLiteral("The guest cannot sign in."));
    ASSERT_TRUE(guest_->Retry()->isEnabled());

    Key(Qt::Key_Return);
    EXPECT_FALSE(guest_->Retry()->isEnabled()) << "one sign-in at a time";
    ASSERT_TRUE(PumpUntil([this] { return controller_->Count(L"AccountLogin") == 1; }));
    EXPECT_EQ(controller_->LastLogin()->GetUid(), real);
    EXPECT_EQ(controller_->LastLogin()->GetSettings()->Delay, 8888u) << "its kept settings";

    // Nobody remembered: the guest, with its own stored settings.
    Remember(L"");
    model_->Fire(Logic::Event::AccountLogInFailed(guest, L"The guest cannot sign in."));
    ASSERT_TRUE(guest_->Retry()->isEnabled());
    Click(guest_->Retry());
    ASSERT_TRUE(PumpUntil([this] { return controller_->Count(L"AccountLogin") == 2; }));
    const auto context = controller_->LastLogin();
    EXPECT_EQ(context->GetUid(), guest);
    EXPECT_EQ(context->GetSettings()->Delay, 7777u) << "the guest's stored settings";
    model_->Fire(Logic::Event::AccountLogInFailed(guest, L"again"));
    EXPECT_TRUE(guest_->Retry()->isEnabled());
    EXPECT_EQ(Logic::AppRegistry::instance()->GetRecentUser(), L"");

    Click(guest_->Retry());
    ASSERT_TRUE(PumpUntil([this] { return controller_->Count(L"AccountLogin") == 3; }));
    model_->Fire(Logic::Event::AccountLogInSucceeded(guest));
    EXPECT_EQ(Logic::AppRegistry::instance()->GetRecentUser(), guest);
    EXPECT_EQ(canvas_->OpenCount(), 0u);
}

}  // namespace
