// The account boxes of the sign-in, registration and password reset overlays, pasted into as a
// user would: each takes the paste whole, and a text longer than 64 characters is refused with a
// message naming the limit and never sent, cut or not; 64 characters still go whole.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QLabel>

#include "logic/account/context/user_context.h"
#include "overlay_fixture.h"

namespace {

using lumivale::test::OverlayTest;
using lumivale::test::PumpUntil;
using lumivale::test::Remember;

const QString kTooLongAddress = QString(58, QLatin1Char('v')) + QStringLiteral("@example.org");
const QString kPastedPage = QString(988, QLatin1Char('w')) + QStringLiteral("@example.org");
const QString kLongestAddress = QString(52, QLatin1Char('x')) + QStringLiteral("@example.org");
const QString kAddressRefused = QStringLiteral("Your email address is longer than 64 characters.");
const QString kPasswordRefused = QStringLiteral("Your password is longer than 64 characters.");

class AccountBoxTest : public OverlayTest {
protected:
    // Replaces the box's text by a paste (Ctrl+V from the clipboard).
    static void Paste(QLineEdit* box, const QString& text) {
        QApplication::clipboard()->setText(text);
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box->text(), text) << "the box holds the whole paste";
    }
};

TEST_F(AccountBoxTest, SignInRefusesATextLongerThanTheBoxHolds) {
    ASSERT_EQ(kTooLongAddress.size(), 70);
    ASSERT_EQ(kPastedPage.size(), 1000);
    Remember(L"");
    model_->OpenWindow(Client::LoginView::ViewId);
    struct Case {
        QString address;
        QString password;
        QString message;
    } cases[] = {
        {kTooLongAddress, QStringLiteral("secret"), kAddressRefused},
        {kPastedPage, QStringLiteral("secret"), kAddressRefused},
        {QStringLiteral("me@example.org"), QString(65, QLatin1Char('p')), kPasswordRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.left(20).toStdString());
        Paste(login_->Email(), c.address);
        Paste(login_->Password(), c.password);
        Key(Qt::Key_Return);
        EXPECT_EQ(Message(login_), c.message);
        EXPECT_TRUE(login_->Email()->isEnabled()) << "no sign-in started";
    }
    // The longest address and password that fit go whole.
    Paste(login_->Email(), kLongestAddress);
    Paste(login_->Password(), QString(64, QLatin1Char('p')));
    Key(Qt::Key_Return);
    ASSERT_TRUE(PumpUntil([this] { return controller_->Count(L"AccountLogin") == 1; }));
    EXPECT_EQ(controller_->LastLogin()->GetUid(), kLongestAddress.toStdWString());
    EXPECT_EQ(controller_->LastLogin()->GetPassword(), std::wstring(64, L'p'));
}

TEST_F(AccountBoxTest, RegistrationRefusesALongAddressOrPasswordWithoutAskingTheService) {
    model_->OpenWindow(Client::RegisterView::ViewId);
    for (const QString& address : {kTooLongAddress, kPastedPage}) {
        SCOPED_TRACE(address.size());
        Paste(register_->Email(), address);
        ASSERT_TRUE(PumpUntil([this] { return register_->EmailState() == 0; }));
        EXPECT_EQ(Message(register_), kAddressRefused);
    }
    EXPECT_EQ(controller_->Count(L"AccountIsExists"), 0) << "a cut address is never checked";

    // A good password leaves the address's refusal in view.
    Paste(register_->Password(), QStringLiteral("secret"));
    EXPECT_EQ(Message(register_), kAddressRefused);
    const QString password(65, QLatin1Char('p'));
    Paste(register_->Password(), password);
    Paste(register_->Retype(), password);
    EXPECT_EQ(register_->PasswordState(), 0);
    EXPECT_EQ(Message(register_), kPasswordRefused);
    Paste(register_->Email(), kLongestAddress);
    ASSERT_TRUE(PumpUntil([&] {
        return controller_->Count(L"AccountIsExists(" + kLongestAddress.toStdWString() + L")") == 1;
    }));
    model_->Fire(Logic::Event::AccountIsExistsSucceeded(kLongestAddress.toStdWString(), false));
    EXPECT_EQ(register_->EmailState(), 1);
    EXPECT_FALSE(register_->Submit()->isEnabled()) << "the long password still holds it back";
    Key(Qt::Key_Return);
    EXPECT_EQ(controller_->Count(L"AccountRegister"), 0);
}

TEST_F(AccountBoxTest, PasswordResetRefusesALongAddress) {
    model_->OpenWindow(Client::ResetPasswordView::ViewId);
    Paste(reset_->Email(), kTooLongAddress);
    Click(reset_->Submit());
    EXPECT_EQ(Message(reset_), kAddressRefused);
    EXPECT_EQ(controller_->Count(L"AccountPasswordReset"), 0);
    EXPECT_TRUE(reset_->Email()->isEnabled()) << "nothing waits for an answer";
    Paste(reset_->Email(), kLongestAddress);
    Key(Qt::Key_Return);
    EXPECT_EQ(controller_->Calls(),
              std::vector<std::wstring>{L"AccountPasswordReset(" + kLongestAddress.toStdWString() +
                                        L")"});
}

}  // namespace
