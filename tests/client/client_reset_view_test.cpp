// The password reset overlay over a recording controller: Submit and Enter under one rule (text,
// connection, nothing waiting), one request at a time also across closing, only the answer for
// the address sent, and the connection followed from any thread.
#include <gtest/gtest.h>

#include <QLabel>
#include <functional>
#include <thread>
#include "logic/account/jobs/account_jobs.h"
#include "logic/events/events.h"
#include "overlay_fixture.h"

namespace {

using lumivale::test::OverlayTest;
using lumivale::test::PumpUntil;

const std::wstring kAddress = std::wstring(52, L'r') + L"@example.org";

class ResetTest : public OverlayTest {
protected:
    void SetUp() override {
        OverlayTest::SetUp();
        model_->OpenWindow(Client::ResetPasswordView::ViewId);
    }
    int Requests() const { return controller_->Count(L"AccountPasswordReset"); }
};

TEST_F(ResetTest, OneRequestAtATimeAndOnlyItsAnswer) {
    EXPECT_TRUE(reset_->Email()->hasFocus());
    Key(Qt::Key_Return);
    EXPECT_EQ(Requests(), 0) << "Enter with an empty box";
    Type(reset_->Email(), QString::fromStdWString(kAddress));
    EXPECT_TRUE(reset_->Submit()->isEnabled());
    Click(reset_->Submit());
    Click(reset_->Submit());
    Key(Qt::Key_Return);
    ASSERT_EQ(controller_->Calls(),
              std::vector<std::wstring>{L"AccountPasswordReset(" + kAddress + L")"});
    EXPECT_FALSE(reset_->Email()->isEnabled());
    EXPECT_FALSE(reset_->Cancel()->isEnabled());
    // Closing and opening again keeps waiting.
    Key(Qt::Key_Escape);
    model_->OpenWindow(Client::ResetPasswordView::ViewId);
    EXPECT_FALSE(reset_->Email()->isEnabled());
    EXPECT_FALSE(reset_->Submit()->isEnabled());
    // An answer for another address is not this request's.
    model_->Fire(Logic::Event::AccountPasswordResetSucceeded(L"old@example.org", true));
    EXPECT_TRUE(Message(reset_).isEmpty());
    EXPECT_FALSE(reset_->Submit()->isEnabled());

    struct Answer {
        std::function<void(const std::wstring&)> fire;
        const char* text;
    } answers[] = {
        {[this](const std::wstring& a) {
             model_->Fire(Logic::Event::AccountPasswordResetSucceeded(a, true));
         },
         "Your password has been reset."},
        {[this](const std::wstring& a) {
             model_->Fire(Logic::Event::AccountPasswordResetSucceeded(a, false));
         },
         "Unable to reset the password. Please, make sure you entered the correct email."},
        {[this](const std::wstring& a) {
             model_->Fire(Logic::Event::AccountPasswordResetFailed(a));
         },
         "We have experienced a problem that should be fixed shortly."},
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.text);
        if (Requests() == 0) {
            Click(reset_->Submit());
        }
        ASSERT_EQ(Requests(), 1);
        answer.fire(reset_->Email()->text().toStdWString());
        EXPECT_EQ(Message(reset_), QString::fromUtf8(answer.text));
        EXPECT_TRUE(reset_->Email()->isEnabled());
        EXPECT_TRUE(reset_->Submit()->isEnabled());
        controller_->Clear();
    }
}

// A text of no address's form is refused in the box, as the registration refuses it, and never
// sent; the box stays open for the corrected address, which is sent.
TEST_F(ResetTest, AMalformedAddressIsRefusedHereAndNeverSent) {
    const QString malformed[] = {QStringLiteral("me"),
                                 QStringLiteral("me@"),
                                 QStringLiteral("@example.org"),
                                 QStringLiteral("me@example@org"),
                                 QStringLiteral("me @example.org"),
                                 QString::fromUtf8("me@example.org\u00a0")};
    for (const QString& text : malformed) {
        SCOPED_TRACE(text.toStdString());
        Type(reset_->Email(), text);
        Click(reset_->Submit());
        EXPECT_EQ(Message(reset_), QString::fromWCharArray(Logic::InvalidAddressText));
        EXPECT_EQ(Requests(), 0);
        EXPECT_TRUE(reset_->Email()->isEnabled());
    }
    Type(reset_->Email(), QStringLiteral("me@example.org"));
    Key(Qt::Key_Return);
    EXPECT_EQ(controller_->Calls(),
              std::vector<std::wstring>{L"AccountPasswordReset(me@example.org)"});
}

TEST_F(ResetTest, SubmitFollowsTheConnectionFromAnyThread) {
    Type(reset_->Email(), QStringLiteral("me@example.org"));
    std::thread([this] { model_->SetOffline(); }).join();
    ASSERT_TRUE(PumpUntil([this] { return !reset_->Submit()->isEnabled(); }));
    Key(Qt::Key_Return);
    EXPECT_EQ(Requests(), 0) << "Enter while offline";
    std::thread([this] { model_->SetOnline(); }).join();
    ASSERT_TRUE(PumpUntil([this] { return reset_->Submit()->isEnabled(); }));
    Type(reset_->Email(), QString());
    EXPECT_FALSE(reset_->Submit()->isEnabled());
    // Reached from the sign-in view's "Password Reset"; Cancel goes back to it.
    Key(Qt::Key_Escape);
    model_->OpenWindow(Client::LoginView::ViewId);
    Click(login_->ButtonById(Client::LoginView::PasswordResetButton));
    EXPECT_EQ(canvas_->TopViewId(), Client::ResetPasswordView::ViewId);
    Click(reset_->Cancel());
    EXPECT_EQ(canvas_->TopViewId(), Client::LoginView::ViewId);
}

}  // namespace
