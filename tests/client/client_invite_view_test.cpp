// The invitation overlay over a recording controller: the whole address sent once, only the
// answer for it shown (by the friend's status), the box focused on opening, Invite following
// the connection.
#include <gtest/gtest.h>

#include <QLabel>

#include "logic/events/events.h"
#include "logic/model/friend.h"
#include "overlay_fixture.h"

namespace {

using lumivale::test::OverlayTest;
using lumivale::test::PumpUntil;

TEST_F(OverlayTest, InviteSendsTheWholeAddressOnceAndShowsOnlyItsAnswer) {
    model_->OpenWindow(Client::InviteView::ViewId);
    EXPECT_TRUE(invite_->Email()->hasFocus()) << "the box takes the focus when the view opens";
    EXPECT_FALSE(invite_->Invite()->isEnabled());
    const std::wstring address = std::wstring(58, L'f') + L"@example.org";  // 70 characters
    Type(invite_->Email(), QString::fromStdWString(address));
    Key(Qt::Key_Return);
    Click(invite_->Invite());
    ASSERT_EQ(controller_->Calls(), std::vector<std::wstring>{L"FriendAdd(" + address + L")"});
    EXPECT_FALSE(invite_->Invite()->isEnabled()) << "until the answer";
    // The sharing panel's and the notifications' answers are not this view's.
    model_->Fire(Logic::Event::FriendAddSucceeded(Logic::Friend(L"other@example.org", 3)));
    model_->Fire(Logic::Event::FriendAddFailed(Logic::Friend(L"other@example.org", 0), L"No."));
    EXPECT_TRUE(Message(invite_).isEmpty());

    struct Answer {
        Logic::Friend result;
        bool failed;
        const char* text;
    } answers[] = {
        {Logic::Friend(address, 3), false, "Email Invitation sent."},
        {Logic::Friend(address, 2), false,
         "Invite to share photos has been sent. Awaiting approval."},
        {Logic::Friend(address, 0), true, "You are already sharing with that user."},
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.text);
        if (controller_->Count(L"FriendAdd") == 0) {
            Click(invite_->Invite());
        }
        if (answer.failed) {
            model_->Fire(Logic::Event::FriendAddFailed(
                answer.result, QString::fromUtf8(answer.text).toStdWString()));
        } else {
            model_->Fire(Logic::Event::FriendAddSucceeded(answer.result));
        }
        EXPECT_EQ(Message(invite_), QString::fromUtf8(answer.text));
        EXPECT_TRUE(invite_->Invite()->isEnabled());
        controller_->Clear();
    }
    // The service may name the address in another letter case: still this view's answer.
    Type(invite_->Email(), QStringLiteral("Friend@Example.ORG"));
    Click(invite_->Invite());
    ASSERT_FALSE(invite_->Invite()->isEnabled());
    model_->Fire(Logic::Event::FriendAddSucceeded(Logic::Friend(L"friend@example.org", 3)));
    EXPECT_EQ(Message(invite_), QStringLiteral("Email Invitation sent."));
    EXPECT_TRUE(invite_->Invite()->isEnabled());
    model_->SetOffline();
    EXPECT_FALSE(invite_->Invite()->isEnabled());
    model_->SetOnline();
    Key(Qt::Key_Escape);
    EXPECT_EQ(canvas_->OpenCount(), 0u);
}

}  // namespace
