// The limited boxes, pasted into as a user would: the account boxes of the sign-in, registration
// and password reset overlays and the address boxes of the invitation overlay, the photo title
// overlay and the Friends section. Each takes the paste whole; a text longer than its limit (64
// characters, 254 for an address) is refused with a message naming the limit and never sent,
// cut or not; the limit itself still goes whole, and the limits count characters, not UTF-16
// units. Another account finds the address boxes empty.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <functional>

#include "client/views/my/error_panel.h"
#include "client/views/my/photo_title_invite_view.h"
#include "client/views/my/share_panel.h"
#include "logic/account/context/user_context.h"
#include "logic/model/friend.h"
#include "overlay_fixture.h"
#include "paste.h"

namespace {

using lumivale::test::OverlayTest;
using lumivale::test::Paste;
using lumivale::test::PumpUntil;
using lumivale::test::Remember;

// "@example.org" is 12 characters, so the filler sets each length: 58 + 12 = 70 and 988 + 12 =
// 1000 are over the limit of 64, and 52 + 12 = 64 is exactly on it.
const QString kTooLongAddress = QString(58, QLatin1Char('v')) + QStringLiteral("@example.org");
const QString kPastedPage = QString(988, QLatin1Char('w')) + QStringLiteral("@example.org");
const QString kLongestAddress = QString(52, QLatin1Char('x')) + QStringLiteral("@example.org");
const QString kAddressRefused = QStringLiteral("Your email address is longer than 64 characters.");
const QString kPasswordRefused = QStringLiteral("Your password is longer than 64 characters.");

using AccountBoxTest = OverlayTest;

TEST_F(AccountBoxTest, SignInRefusesATextLongerThanTheBoxHolds) {
    ASSERT_EQ(kTooLongAddress.size(), 70);
    ASSERT_EQ(kPastedPage.size(), 1000);
    Remember(L"");
    model_->OpenWindow(Client::LoginView::ViewId);
    // Each case breaks one limit and keeps the other box valid, so the message shows which box was
    // refused.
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
    // The refusal goes when its own box changes, and only then.
    QTest::keyClick(login_->Email(), Qt::Key_End);
    // The boxes still hold the last case, a good address and 65 characters of password. End puts
    // the caret last, so this key only lengthens the address, and the password's refusal has to
    // survive it.
    QTest::keyClick(login_->Email(), Qt::Key_A);
    EXPECT_EQ(Message(login_), kPasswordRefused) << "another box changed";
    // One character less brings the password from 65 to 64.
    QTest::keyClick(login_->Password(), Qt::Key_Backspace);
    EXPECT_TRUE(Message(login_).isEmpty());
    // Brings a refusal back, so that the two pastes below have one to clear before Return is
    // pressed.
    Paste(login_->Email(), kTooLongAddress);
    Key(Qt::Key_Return);
    ASSERT_EQ(Message(login_), kAddressRefused);
    // The longest address and password that fit go whole, and nothing said before stays.
    Paste(login_->Email(), kLongestAddress);
    Paste(login_->Password(), QString(64, QLatin1Char('p')));
    EXPECT_TRUE(Message(login_).isEmpty());
    Key(Qt::Key_Return);
    // The count runs over the whole test, so 1 also shows that none of the refused Returns above
    // signed in. RecordingController stores the context before it notes the call; once the count
    // is 1, LastLogin() is set.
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
    // Count matches the bare name as well as the name followed by "(", so this covers a check of
    // any address, the pasted one or a shortened one.
    EXPECT_EQ(controller_->Count(L"AccountIsExists"), 0) << "a cut address is never checked";

    // A good password leaves the address's refusal in view.
    Paste(register_->Password(), QStringLiteral("secret"));
    EXPECT_EQ(Message(register_), kAddressRefused);
    const QString password(65, QLatin1Char('p'));
    // Both boxes get the same 65 characters, so a mismatch cannot be what keeps PasswordState at
    // 0; only the length is left. The password's refusal now takes the place of the address's.
    Paste(register_->Password(), password);
    Paste(register_->Retype(), password);
    EXPECT_EQ(register_->PasswordState(), 0);
    EXPECT_EQ(Message(register_), kPasswordRefused);
    Paste(register_->Email(), kLongestAddress);
    // With its argument the name matches this one address only: the service is asked about all 64
    // characters, once.
    ASSERT_TRUE(PumpUntil([&] {
        return controller_->Count(L"AccountIsExists(" + kLongestAddress.toStdWString() + L")") == 1;
    }));
    // The recording controller queues no job, so no answer would ever come; the test raises it.
    // False says that the address has no account yet, which makes it good for registering.
    model_->Fire(Logic::Event::AccountIsExistsSucceeded(kLongestAddress.toStdWString(), false));
    EXPECT_EQ(register_->EmailState(), 1);
    EXPECT_FALSE(register_->Submit()->isEnabled()) << "the long password still holds it back";
    // Return is tried as well as the button's state, since the key must not get past a disabled
    // button.
    Key(Qt::Key_Return);
    EXPECT_EQ(controller_->Count(L"AccountRegister"), 0);
}

TEST_F(AccountBoxTest, PasswordResetRefusesALongAddress) {
    model_->OpenWindow(Client::ResetPasswordView::ViewId);
    Paste(reset_->Email(), kTooLongAddress);
    // The refused address is sent by the button and the good one below by Return, so both ways of
    // sending are used.
    Click(reset_->Submit());
    EXPECT_EQ(Message(reset_), kAddressRefused);
    EXPECT_EQ(controller_->Count(L"AccountPasswordReset"), 0);
    EXPECT_TRUE(reset_->Email()->isEnabled()) << "nothing waits for an answer";
    Paste(reset_->Email(), kLongestAddress);
    Key(Qt::Key_Return);
    // The whole list is compared, not a count: the one call with the full address is all that the
    // controller was asked for, so the refused attempt left no trace.
    EXPECT_EQ(controller_->Calls(),
              std::vector<std::wstring>{L"AccountPasswordReset(" + kLongestAddress.toStdWString() +
                                        L")"});
}

// The limits count characters: an emoji is two UTF-16 units but one character.
TEST_F(AccountBoxTest, LengthLimitsCountCharactersNotUtf16Units) {
    // The character lies above U+FFFF, so QString stores it as a surrogate pair and size() gives
    // 2.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    ASSERT_EQ(emoji.size(), 2);
    // Chosen to tell the two ways of counting apart: 80 units would break a limit of 64, 40
    // characters do not. The 65 repeats used below are one character over.
    const QString fits = emoji.repeated(40);  // 80 units, 40 characters
    Remember(L"");
    model_->OpenWindow(Client::LoginView::ViewId);
    Paste(login_->Email(), QStringLiteral("me@example.org"));
    Paste(login_->Password(), emoji.repeated(65));
    Key(Qt::Key_Return);
    EXPECT_EQ(Message(login_), kPasswordRefused) << "65 characters";
    Paste(login_->Password(), fits);
    Key(Qt::Key_Return);
    ASSERT_TRUE(PumpUntil([this] { return controller_->Count(L"AccountLogin") == 1; }));
    EXPECT_EQ(controller_->LastLogin()->GetPassword(), fits.toStdWString()) << "sent whole";

    model_->CloseAllWindows();
    model_->OpenWindow(Client::RegisterView::ViewId);
    Paste(register_->Password(), fits);
    Paste(register_->Retype(), fits);
    EXPECT_EQ(register_->PasswordState(), 1);
    EXPECT_TRUE(Message(register_).isEmpty());
    // Retype still holds the 40 emoji, so the two boxes differ as well; the message must still be
    // the one about the length.
    Paste(register_->Password(), emoji.repeated(65));
    EXPECT_EQ(register_->PasswordState(), 0);
    EXPECT_EQ(Message(register_), kPasswordRefused);
}

// Join Now's refusal wraps to two lines at the label's width: both show, above the buttons' row.
TEST_F(AccountBoxTest, TheRegistrationMessageShowsWholeAboveTheButtons) {
    model_->OpenWindow(Client::RegisterView::ViewId);
    Paste(register_->Email(), kTooLongAddress);
    ASSERT_TRUE(PumpUntil([this] { return register_->EmailState() == 0; }));
    // The order matters: the short password leaves the address's refusal in view, then the long
    // one replaces it, so both texts are measured in the same label.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("secret"), kAddressRefused},
        {QString(65, QLatin1Char('p')), kPasswordRefused},
    };
    for (const auto& [password, text] : cases) {
        SCOPED_TRACE(text.toStdString());
        Paste(register_->Password(), password);
        ASSERT_EQ(Message(register_), text);
        QLabel* label = register_->MessageLabel();
        // heightForWidth is the height the wrapped text needs at the label's present width; a
        // smaller label would cut off the last line. The next check makes sure that there is more
        // than one line, as a text on a single line would prove nothing about wrapping.
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "clipped";
        EXPECT_GT(label->heightForWidth(label->width()), label->fontMetrics().height())
            << "the refusal wraps at this width";
        for (int id :
             {Client::RegisterView::SubmitButton, Client::RegisterView::ExistingUserButton}) {
            const QWidget* button = register_->ButtonById(id);
            ASSERT_NE(button, nullptr);
            // geometry() is relative to the parent widget, so the comparison means something only
            // while the label and the buttons share one parent.
            EXPECT_FALSE(label->geometry().intersects(button->geometry())) << id;
        }
    }
}

// The address boxes that invite someone: each one's refusal shows where its answers show.
struct AddressBox {
    const char* name;
    std::function<QLineEdit*()> box;
    std::function<QWidget*()> send;
    std::function<QString()> message;
};

class AddressBoxTest : public OverlayTest {
protected:
    void SetUp() override {
        OverlayTest::SetUp();
        title_ = std::make_unique<Client::PhotoTitleInviteView>(model_, controller_);
        share_ = std::make_unique<Client::MyLumivaleSharePanel>(model_, controller_);
        // Subscribe is given a bare pointer, so TearDown has to unsubscribe the panel before
        // destroying it; otherwise a later event could reach a dead object.
        model_->Subscribe(share_.get());
        share_->resize(700, 400);
        for (QWidget* window :
             {static_cast<QWidget*>(title_.get()), static_cast<QWidget*>(share_.get())}) {
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        }
        model_->OpenWindow(Client::InviteView::ViewId);
        boxes_ = {
            {"invitation overlay", [this] { return invite_->Email(); },
             [this] { return static_cast<QWidget*>(invite_->Invite()); },
             [this] { return Message(invite_); }},
            {"photo title overlay", [this] { return title_->Email(); },
             [this] { return static_cast<QWidget*>(title_->Add()); },
             [this] { return title_->MessageLabel()->text(); }},
            {"Friends section", [this] { return share_->Email(); },
             [this] { return static_cast<QWidget*>(share_->Add()); },
             [this] { return share_->Strip()->Text(); }},
        };
    }
    // Undoes SetUp in reverse: the views made here go first, while the base fixture they were
    // built on still stands.
    void TearDown() override {
        model_->Unsubscribe(share_.get());
        share_.reset();
        title_.reset();
        OverlayTest::TearDown();
    }

    std::unique_ptr<Client::PhotoTitleInviteView> title_;
    std::unique_ptr<Client::MyLumivaleSharePanel> share_;
    std::vector<AddressBox> boxes_;
};

TEST_F(AddressBoxTest, AnAddressPastTheLimitIsRefusedNeverCutAndTheLimitGoesWhole) {
    const QString pasted = QString(282, QLatin1Char('a')) + QStringLiteral("@example.org");
    const QString longest = QString(242, QLatin1Char('b')) + QStringLiteral("@example.org");
    ASSERT_EQ(pasted.size(), 294);
    ASSERT_EQ(longest.size(), 254);
    for (const AddressBox& each : boxes_) {
        SCOPED_TRACE(each.name);
        // The boxes share one controller, and each earlier box has left one successful call (0, 1,
        // then 2), so the count is compared with its value on entry rather than with zero.
        const int sent = controller_->Count(L"FriendAdd");
        Paste(each.box(), pasted);
        // The button stays enabled for a text that is too long: the refusal comes from the click,
        // with a message, and not from a dead button.
        ASSERT_TRUE(each.send()->isEnabled());
        Click(each.send());
        EXPECT_EQ(each.message(),
                  QStringLiteral("The email address is longer than 254 characters."));
        EXPECT_EQ(controller_->Count(L"FriendAdd"), sent) << "nothing sent, cut or not";
        EXPECT_EQ(each.box()->text(), pasted) << "the address stays to be mended";
        // This leaves 293 characters, still too many. The message goes because the text changed,
        // not because it now fits, and the next click brings it back.
        QTest::keyClick(each.box(), Qt::Key_Backspace);
        EXPECT_TRUE(each.message().isEmpty()) << "the refusal goes with the box's change";
        Click(each.send());
        ASSERT_FALSE(each.message().isEmpty());
        Paste(each.box(), longest);
        EXPECT_TRUE(each.message().isEmpty()) << "a paste changes the box too";
        Click(each.send());
        EXPECT_EQ(controller_->Calls().back(), L"FriendAdd(" + longest.toStdWString() + L")");
    }
    EXPECT_EQ(controller_->Count(L"FriendAdd"), 3);
}

// An address pasted with its line's end, or over two lines, reaches the box on one line and goes
// out so; the service never sees a line break.
TEST_F(AddressBoxTest, LineBreaksNeverReachAnAddressBox) {
    // Breaks at the end, at the start and in the middle, as \n, \r\n and the Unicode line
    // separator. They are dropped, not turned into blanks: "bo\nb" becomes "bob".
    const struct {
        QString pasted;
        QString kept;
    } cases[] = {
        {QStringLiteral("ann@example.org\n"), QStringLiteral("ann@example.org")},
        {QStringLiteral("\r\nbo\nb@example.org\r\n"), QStringLiteral("bob@example.org")},
        {QStringLiteral("cy@example.org\u2028"), QStringLiteral("cy@example.org")},
    };
    for (const AddressBox& each : boxes_) {
        SCOPED_TRACE(each.name);
        for (const auto& c : cases) {
            QApplication::clipboard()->setText(c.pasted);
            // Selecting everything first makes the paste replace the address left by the case
            // before.
            each.box()->selectAll();
            QTest::keyClick(each.box(), Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(each.box()->text(), c.kept);
            Click(each.send());
            EXPECT_EQ(controller_->Calls().back(), L"FriendAdd(" + c.kept.toStdWString() + L")");
            // The recording controller never answers, so the test raises the failure itself before
            // the next case sends again.
            model_->Fire(Logic::Event::FriendAddFailed(Logic::Friend(c.kept.toStdWString(), 0),
                                                       L"No."));  // the wait is over
        }
    }
}

TEST_F(AddressBoxTest, AnotherAccountFindsTheAddressBoxesEmpty) {
    // The two ways an account changes: another one signs in, or the present one signs out.
    const std::function<void()> changes[] = {
        [this] { model_->Fire(Logic::Event::AccountLogInSucceeded(L"next@example.org")); },
        [this] { model_->Fire(Logic::Event::AccountLogOutSucceeded()); },
    };
    for (const auto& change : changes) {
        // Opened in each round, so that the second does not depend on whether the first change
        // left the overlay open.
        model_->OpenWindow(Client::InviteView::ViewId);
        // All three boxes are filled and sent before the change, so one event has to clear them
        // all.
        for (const AddressBox& each : boxes_) {
            Paste(each.box(), QStringLiteral("left.over@example.org"));
            Click(each.send());  // an invitation waiting for its answer
        }
        change();
        for (const AddressBox& each : boxes_) {
            SCOPED_TRACE(each.name);
            EXPECT_TRUE(each.box()->text().isEmpty());
            EXPECT_FALSE(each.send()->isEnabled()) << "nothing to send";
            EXPECT_TRUE(each.message().isEmpty());
            // An empty box alone would explain the disabled button above. With a new address in
            // it, the button can stay disabled only if the old invitation's wait was kept.
            Paste(each.box(), QStringLiteral("new@example.org"));
            EXPECT_TRUE(each.send()->isEnabled()) << "the last account's wait is over";
        }
    }
}

}  // namespace
