// The sign-in overlay over a recording controller: which account context a sign-in builds (on
// the job thread) and what it remembers, the words it shows while its sign-in runs, the whole
// text of both boxes, the password box never keeping a password, sign-ins started elsewhere, the
// dialog keys and where they go after a sign-in, Close while somebody is signed in or once a
// sign-in failed, the password kept when only the account's photo list was refused or nothing
// was sent, the road on from a credential the service refused, and the whole reason of a failure.
#include <gtest/gtest.h>

#include <QLabel>

#include "core/text.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/account_login.h"
#include "logic/account/jobs/refusal_text.h"
#include "logic/events/events.h"
#include "logic/model/friend.h"
#include "logic/slideshow/slideshow_context.h"
#include "logic/store/guest_account.h"
#include "logic/store/writable_folders.h"
#include "overlay_fixture.h"

namespace {

using lumivale::test::OverlayTest;
using lumivale::test::PumpUntil;
using lumivale::test::Remember;
using lumivale::test::SaveSettings;

class LoginTest : public OverlayTest {
protected:
    void Open() {
        model_->OpenWindow(Client::LoginView::ViewId);
        ASSERT_EQ(canvas_->TopViewId(), Client::LoginView::ViewId);
    }
    // Types both boxes and presses Enter; waits for the context the sign-in built.
    std::shared_ptr<Logic::UserContext> SignIn(const QString& login, const QString& password) {
        controller_->Clear();
        Type(login_->Email(), login);
        Type(login_->Password(), password);
        Key(Qt::Key_Return);
        EXPECT_TRUE(PumpUntil([this] { return controller_->Count(L"AccountLogin") == 1; }));
        return controller_->LastLogin();
    }
    std::vector<QWidget*> Inputs() const {
        std::vector<QWidget*> inputs = {login_->Email(), login_->Password(), login_->RememberMe()};
        // Close (2) stays usable while a sign-in runs.
        for (int id : {1, 119, 148}) {
            inputs.push_back(login_->ButtonById(id));
        }
        return inputs;
    }
    // Makes the account the model's current one, as a sign-in or one kept offline does.
    void UseAccount(const std::wstring& uid) {
        auto settings =
            std::make_shared<Logic::ConfigSection>(std::make_shared<Logic::User>(uid, L"secret"));
        settings->MediaFolder = core::from_path(lumivale::test::TestHome() / "media");
        model_->SetUserContext(std::make_shared<Logic::UserContext>(model_, settings));
    }
    bool InputsEnabled(bool enabled) const {
        for (QWidget* input : Inputs()) {
            // Sign In also needs both boxes filled.
            if (input != login_->ButtonById(1) && input->isEnabled() != enabled) {
                return false;
            }
        }
        return true;
    }
};

TEST_F(LoginTest, SignInBuildsTheContextOfTheTypedAddressAndRemembersByTheCheckBox) {
    const std::wstring known = L"known@example.org";
    SaveSettings(known, 12345);
    const QString longPassword(64, QLatin1Char('p'));
    struct Case {
        QString login;
        QString password;
        bool checked;
        std::uint32_t delay;  // 12345: the remembered account's own settings
        std::wstring remembered;
    } cases[] = {
        {QString::fromStdWString(known), QStringLiteral("secret"), true, 12345, known},
        // Another letter case is another account, with its own (here default) settings.
        {QStringLiteral("Known@example.org"), QStringLiteral("secret"), true, 20000,
         L"Known@example.org"},
        {QStringLiteral("new@example.org"), longPassword, false, 20000, L""},
        {QString(64, QLatin1Char('a')), QStringLiteral("secret"), true, 20000,
         std::wstring(64, L'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.login.toStdString());
        Remember(known);
        Open();
        EXPECT_EQ(login_->Email()->text(), QString::fromStdWString(known)) << "pre-filled";
        EXPECT_TRUE(login_->Password()->text().isEmpty()) << "a password is never pre-filled";
        if ((login_->RememberMe()->checked == 1) != c.checked) {
            Click(login_->RememberMe());
        }
        const auto context = SignIn(c.login, c.password);
        ASSERT_TRUE(context);
        EXPECT_EQ(context->GetUid(), c.login.toStdWString()) << "the whole address";
        EXPECT_EQ(context->GetPassword(), c.password.toStdWString()) << "the whole password";
        EXPECT_EQ(context->GetSettings()->Delay, c.delay);
        EXPECT_TRUE(context->GetImportGuestUploads()) << "the guest's kept photos come along";
        EXPECT_FALSE(login_->Email()->isEnabled()) << "inputs wait for the result";
        model_->Fire(Logic::Event::AccountLogInSucceeded(c.login.toStdWString()));
        EXPECT_EQ(Logic::AppRegistry::instance()->GetRecentUser(), c.remembered);
        EXPECT_TRUE(login_->Password()->text().isEmpty());
        EXPECT_EQ(canvas_->OpenCount(), 0u) << "a sign-in closes the overlays";
    }
}

TEST_F(LoginTest, OnlyItsOwnSignInIsRememberedAndEveryResultEnablesTheInputs) {
    Remember(L"");
    Open();
    const QImage before = login_->grab().toImage();
    SignIn(QStringLiteral("me@example.org"), QStringLiteral("secret"));
    // While it runs the box says so, in the words the start-up sign-in shows: drawn, not only set.
    EXPECT_EQ(Message(login_), QString::fromWCharArray(Client::Model::SigningInText));
    const QImage during = login_->grab().toImage();
    const QRect line = login_->MessageLabel()->geometry();
    int changed = 0;
    for (int y = line.top(); y <= line.bottom(); ++y) {
        for (int x = line.left(); x <= line.right(); ++x) {
            changed += before.pixel(x, y) != during.pixel(x, y) ? 1 : 0;
        }
    }
    EXPECT_GT(changed, 50) << "the words are drawn in the message line";
    // Another account's sign-in ending first, while this view's own waits, is not this view's.
    model_->Fire(Logic::Event::AccountLogInSucceeded(L"other@example.org"));
    EXPECT_EQ(Logic::AppRegistry::instance()->GetRecentUser(), L"");
    model_->Fire(Logic::Event::AccountLogInSucceeded(L"me@example.org"));
    ASSERT_EQ(Logic::AppRegistry::instance()->GetRecentUser(), L"me@example.org");
    EXPECT_TRUE(Message(login_).isEmpty());
    // A later sign-in started elsewhere (the registration's, the guest's) is not this view's.
    model_->Fire(Logic::Event::AccountLogInSucceeded(L"other@example.org"));
    EXPECT_EQ(Logic::AppRegistry::instance()->GetRecentUser(), L"me@example.org");

    // A foreign sign-in disables the view; its failure enables it again, without its message.
    Open();
    model_->Fire(Logic::Event::AccountLogInStarted(L"other@example.org"));
    EXPECT_TRUE(InputsEnabled(false));
    model_->Fire(Logic::Event::AccountLogInFailed(L"other@example.org", L"elsewhere"));
    EXPECT_TRUE(InputsEnabled(true));
    EXPECT_TRUE(Message(login_).isEmpty());

    // Its own failure: the message, the inputs back, the password gone.
    SignIn(QStringLiteral("me@example.org"), QStringLiteral("wrong"));
    model_->Fire(Logic::Event::AccountLogInFailed(L"me@example.org", L"Unable to sign in."));
    EXPECT_EQ(Message(login_), QStringLiteral("Unable to sign in."));
    EXPECT_TRUE(InputsEnabled(true));
    EXPECT_TRUE(login_->Password()->text().isEmpty());
}

TEST_F(LoginTest, KeysAndEmptyBoxes) {
    Remember(Logic::GetGuestLogin());
    Open();
    EXPECT_TRUE(login_->Email()->text().isEmpty()) << "the guest account is never shown";
    EXPECT_FALSE(login_->ButtonById(2)->isVisible()) << "Close only while signed in";
    EXPECT_TRUE(login_->Email()->hasFocus());
    // Enter with an empty password does nothing; Sign In says so by being disabled.
    Type(login_->Email(), QStringLiteral("me@example.org"));
    Key(Qt::Key_Tab);
    EXPECT_TRUE(login_->Password()->hasFocus()) << "Tab moves to the next box";
    Key(Qt::Key_Return);
    EXPECT_TRUE(login_->Email()->isEnabled()) << "no sign-in started";
    EXPECT_FALSE(login_->ButtonById(1)->isEnabled());
    // A typed password is gone once the view hides.
    QTest::keyClicks(login_->Password(), QStringLiteral("secret"));
    EXPECT_TRUE(login_->ButtonById(1)->isEnabled());
    controller_->CloseLoginWindow();
    EXPECT_EQ(canvas_->OpenCount(), 0u);
    EXPECT_TRUE(login_->Password()->text().isEmpty());
}

// No trap while the service cannot be reached: a refusal (a password the kept credential does not
// confirm) is told in the box, which stays usable; the view's sign-in kept offline with the
// account's stored photos ends as a success does (the box goes, the account is remembered by the
// check box); and Close stays usable while a sign-in runs.
TEST_F(LoginTest, ASignInThatCannotReachTheServiceNeverLocksTheBox) {
    Logic::InstallSlideshow();
    Remember(L"");
    Open();
    auto context = SignIn(QStringLiteral("alice@example.org"), QStringLiteral("wrong"));
    ASSERT_TRUE(context);
    model_->Fire(
        Logic::Event::AccountLogInFailed(L"alice@example.org", Logic::LogInMismatchOfflineText));
    EXPECT_EQ(Message(login_), QString::fromWCharArray(Logic::LogInMismatchOfflineText));
    EXPECT_TRUE(InputsEnabled(true));
    EXPECT_EQ(canvas_->TopViewId(), Client::LoginView::ViewId);

    // The kept password: the sign-in keeps the account current, offline, with its photos.
    context = SignIn(QStringLiteral("alice@example.org"), QStringLiteral("secret"));
    ASSERT_TRUE(context);
    model_->Fire(Logic::Event::ConnectionStateChangedEvent(false));
    EXPECT_EQ(canvas_->TopViewId(), Client::LoginView::ViewId) << "not this view's sign-in yet";
    model_->SetUserContext(context);
    context->WaitForService();
    model_->Fire(Logic::Event::ConnectionStateChangedEvent(false));
    EXPECT_EQ(canvas_->OpenCount(), 0u) << "the box goes; the stored photos show";
    EXPECT_EQ(Logic::AppRegistry::instance()->GetRecentUser(), L"alice@example.org");
    EXPECT_TRUE(InputsEnabled(true));

    // Signed in: Close works while another sign-in runs.
    Open();
    SignIn(QStringLiteral("bob@example.org"), QStringLiteral("secret"));
    auto* close = login_->ButtonById(Client::LoginView::CloseButton);
    ASSERT_TRUE(close->isVisible());
    EXPECT_TRUE(close->isEnabled());
    Click(close);
    EXPECT_EQ(canvas_->OpenCount(), 0u);
    model_->ResetUserContext();
}

// Enter signs in from every control of the box, "Remember Me" included, which keeps its state;
// Space still flips the check box.
TEST_F(LoginTest, EnterSignsInFromEveryControlAndSpaceFlipsRememberMe) {
    Remember(L"");
    for (const bool fromRememberMe : {false, true}) {
        SCOPED_TRACE(fromRememberMe ? "from Remember Me" : "from the password box");
        Open();
        controller_->Clear();
        Type(login_->Email(), QStringLiteral("me@example.org"));
        Key(Qt::Key_Tab);
        QTest::keyClicks(login_->Password(), QStringLiteral("secret"));
        const int checked = login_->RememberMe()->checked;
        if (fromRememberMe) {
            Key(Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), login_->RememberMe());
            Key(Qt::Key_Space);
            EXPECT_NE(login_->RememberMe()->checked, checked) << "Space flips the box";
            Key(Qt::Key_Space);
        }
        Key(Qt::Key_Return);
        EXPECT_EQ(login_->RememberMe()->checked, checked) << "Enter leaves the box as it was";
        ASSERT_TRUE(PumpUntil([this] { return controller_->Count(L"AccountLogin") == 1; }));
        EXPECT_EQ(controller_->LastLogin()->GetUid(), L"me@example.org");
        model_->Fire(Logic::Event::AccountLogInFailed(L"me@example.org", L"Unable to sign in."));
        model_->CloseAllWindows();
    }
}

// Close is shown only while somebody is signed in, and Escape closes the view only then: with
// nobody signed in (at a start without a remembered account, after Sign Out) the view is the way
// on and stays.
TEST_F(LoginTest, CloseAndEscapeWhileSignedInOrOnceASignInFailed) {
    auto* close = login_->ButtonById(Client::LoginView::CloseButton);
    const auto expectClosable = [&](bool closable) {
        Open();
        EXPECT_EQ(close->isVisible(), closable);
        Key(Qt::Key_Escape);
        EXPECT_EQ(canvas_->OpenCount(), closable ? 0u : 1u);
        EXPECT_EQ(canvas_->TopViewId(), closable ? 0 : Client::LoginView::ViewId);
        model_->CloseAllWindows();
    };
    Remember(L"");
    {
        SCOPED_TRACE("nobody remembered");
        expectClosable(false);
    }
    Open();
    SignIn(QStringLiteral("me@example.org"), QStringLiteral("secret"));
    model_->Fire(Logic::Event::AccountLogInSucceeded(L"me@example.org"));
    {
        SCOPED_TRACE("signed in");
        expectClosable(true);
        Open();
        Click(close);
        EXPECT_EQ(canvas_->OpenCount(), 0u);
    }
    model_->Fire(Logic::Event::AccountLogOutSucceeded());
    {
        SCOPED_TRACE("signed out");
        expectClosable(false);
    }
    // A refused sign-in never leaves the box as the only way on, until a sign-in succeeds.
    model_->Fire(Logic::Event::AccountLogInFailed(L"me@example.org", Logic::LogInFailedText));
    {
        SCOPED_TRACE("a sign-in refused");
        expectClosable(true);
    }
    model_->Fire(Logic::Event::AccountLogInSucceeded(L"me@example.org"));
    model_->Fire(Logic::Event::AccountLogOutSucceeded());
    {
        SCOPED_TRACE("signed in and out since");
        expectClosable(false);
    }
}

// The password stays in its box only when the service accepted it and the sign-in then refused
// the account's photo list (the failure is the sign-in's refusal), or when the service's identity
// could not be verified (nothing was sent); any other failure empties it.
TEST_F(LoginTest, OnlyARefusedPhotoListOrAnUnverifiedServiceKeepsTheTypedPassword) {
    Remember(L"");
    const std::wstring me = L"me@example.org";
    const std::wstring listRefused =
        L"Unable to sign in: the photos of me@example.org could not "
        L"be read: one of their details is longer than Lumivale "
        L"accepts.";
    struct Case {
        const char* name;
        std::wstring refusal;  // what the provider keeps as the sign-in's refusal
        std::wstring message;
        bool kept;
    } cases[] = {
        {"its photo list refused", listRefused, listRefused, true},
        {"a wrong password", L"", Logic::LogInFailedText, false},
        {"another refusal left over", listRefused, Logic::LogInFailedText, false},
        {"the service's identity, nothing sent", L"", Logic::LogInUnverifiedText, true},
        {"the service out of reach", L"", Logic::LogInUnreachableText, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        SignIn(QString::fromStdWString(me), QStringLiteral("typed"));
        model_->SetSignInRefusal(c.refusal);
        model_->Fire(Logic::Event::AccountLogInFailed(me, c.message));
        EXPECT_EQ(login_->MessageLabel()->text(), QString::fromStdWString(c.message));
        EXPECT_EQ(login_->Password()->text(), c.kept ? QStringLiteral("typed") : QString());
        EXPECT_TRUE(login_->ButtonById(Client::LoginView::CloseButton)->isVisible());
        model_->SetSignInRefusal(L"");
        model_->CloseAllWindows();
    }
}

// The service refused a change (403). A signed-in account whose credential no longer works (its
// password changed from another computer) is led to the sign-in view, with its address and the
// reason, never to registration, for each job that can be refused; the guest is offered
// registration. At a start whose kept credential is refused, the view says why it opened, too.
TEST_F(LoginTest, ARefusedCredentialLeadsToSignInWithItsReasonAndOnlyTheGuestToJoin) {
    Logic::InstallSlideshow();
    Remember(L"");  // not remembered: the address comes from the account itself
    const auto signInTo = [this](const std::wstring& uid) { UseAccount(uid); };
    const std::wstring me = L"demo@example.org";
    const auto refusedBy = [this](const std::wstring& text) {
        return std::vector<std::pair<const char*, std::function<void()>>>{
            {"friend add",
             [this, text] {
                 model_->Fire(Logic::Event::FriendAddFailed(Logic::Friend(L"bea@x.org", 0), text));
             }},
            {"gallery",
             [this, text] { model_->Fire(Logic::Event::GallerySubscribeFailed(L"g", text)); }},
            {"upload",
             [this, text] { model_->Fire(Logic::Event::RecordPutFailed(L"/p.jpg", text)); }},
        };
    };
    const auto expectSignInBox = [this](const std::wstring& login) {
        ASSERT_TRUE(
            PumpUntil([this] { return canvas_->TopViewId() == Client::LoginView::ViewId; }));
        EXPECT_EQ(canvas_->OpenCount(), 1u) << "never the registration box";
        EXPECT_EQ(login_->Email()->text(), QString::fromStdWString(login));
        EXPECT_EQ(Message(login_), QString::fromWCharArray(Logic::CredentialRefusedText));
        EXPECT_TRUE(login_->Password()->hasFocus());
        model_->CloseAllWindows();
    };
    signInTo(me);
    for (const auto& [name, fire] : refusedBy(Logic::CredentialRefusedText)) {
        SCOPED_TRACE(name);
        fire();
        expectSignInBox(me);
        // Opened again for another reason, the view says nothing of the refusal.
        Open();
        EXPECT_TRUE(Message(login_).isEmpty());
        model_->CloseAllWindows();
    }

    signInTo(Logic::GetGuestLogin());
    refusedBy(Logic::JoinServiceText)[0].second();
    ASSERT_TRUE(PumpUntil([this] { return canvas_->TopViewId() == Client::RegisterView::ViewId; }));
    model_->CloseAllWindows();

    // The start-up sign-in with the kept credential, refused.
    model_->ResetUserContext();
    model_->Fire(Logic::Event::AccountLogInFailed(me, Logic::CredentialRefusedText));
    expectSignInBox(me);
}

// Enter in the password box does what a click on Sign In does, also while somebody is signed in
// and Close shows (where the focus goes once the boxes are disabled, and where Enter's release
// then arrives): the box stays, says that the sign-in runs, and keeps Close.
TEST_F(LoginTest, EnterSignsInAsAClickOnSignInDoesAndTheBoxStays) {
    Logic::InstallSlideshow();
    Remember(L"");
    UseAccount(L"demo@example.org");
    model_->Fire(Logic::Event::AccountLogInSucceeded(L"demo@example.org"));
    auto* close = login_->ButtonById(Client::LoginView::CloseButton);
    for (const bool enter : {true, false}) {
        SCOPED_TRACE(enter ? "Enter" : "a click on Sign In");
        Open();
        controller_->Clear();
        ASSERT_TRUE(close->isVisible());
        Type(login_->Email(), QStringLiteral("other@example.org"));
        Type(login_->Password(), QStringLiteral("secret"));
        if (enter) {
            QTest::keyPress(login_->Password(), Qt::Key_Return);
            QWidget* focus = QApplication::focusWidget();
            QTest::keyRelease(focus != nullptr ? focus : canvas_.get(), Qt::Key_Return);
        } else {
            Click(login_->ButtonById(Client::LoginView::SignInButton));
        }
        ASSERT_TRUE(PumpUntil([this] { return controller_->Count(L"AccountLogin") == 1; }));
        EXPECT_EQ(canvas_->TopViewId(), Client::LoginView::ViewId) << "the box stays";
        EXPECT_EQ(Message(login_), QString::fromWCharArray(Client::Model::SigningInText));
        EXPECT_TRUE(close->isVisible());
        EXPECT_TRUE(close->isEnabled());
        model_->Fire(Logic::Event::AccountLogInFailed(L"other@example.org", L"Unable to sign in."));
        model_->CloseAllWindows();
    }
    model_->ResetUserContext();
}

// After a failed sign-in of its own the keys go to the emptied password box, wherever the focus
// was before (the address box of a start without a remembered account, or Password Reset when
// the user came back from it): what the user types next is the password, and Enter signs in.
TEST_F(LoginTest, AFailedSignInGivesTheKeysToTheEmptiedPasswordBox) {
    Remember(L"");
    for (const bool backFromReset : {false, true}) {
        SCOPED_TRACE(backFromReset ? "back from Password Reset" : "opened with no address");
        Open();
        controller_->Clear();
        if (backFromReset) {
            Click(login_->ButtonById(Client::LoginView::PasswordResetButton));
            ASSERT_EQ(canvas_->TopViewId(), Client::ResetPasswordView::ViewId);
            Click(reset_->Cancel());
            ASSERT_EQ(canvas_->TopViewId(), Client::LoginView::ViewId);
        }
        Type(login_->Email(), QStringLiteral("me@example.org"));
        Type(login_->Password(), QStringLiteral("wrong"));
        Click(login_->ButtonById(Client::LoginView::SignInButton));
        ASSERT_TRUE(PumpUntil([this] { return controller_->Count(L"AccountLogin") == 1; }));
        model_->Fire(Logic::Event::AccountLogInFailed(L"me@example.org", Logic::LogInFailedText));
        EXPECT_EQ(QApplication::focusWidget(), login_->Password());
        EXPECT_TRUE(login_->Password()->text().isEmpty());
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClicks(focus != nullptr ? focus : canvas_.get(), QStringLiteral("secret"));
        EXPECT_EQ(login_->Password()->text(), QStringLiteral("secret"));
        Key(Qt::Key_Return);
        EXPECT_TRUE(PumpUntil([this] { return controller_->Count(L"AccountLogin") == 2; }));
        EXPECT_EQ(canvas_->TopViewId(), Client::LoginView::ViewId) << "not Reset Password";
        model_->Fire(Logic::Event::AccountLogInFailed(L"me@example.org", Logic::LogInFailedText));
        model_->CloseAllWindows();
    }
}

// While an account is signed in the box has a Close that a click reaches (no other button over
// it), also when it opened because the service refused the account's credential; Close leaves
// the account signed in.
TEST_F(LoginTest, WhileSignedInCloseShowsAndLeavesTheAccountSignedIn) {
    Logic::InstallSlideshow();
    Remember(L"");
    const std::wstring me = L"demo@example.org";
    struct Case {
        const char* name;
        std::wstring uid;
        bool refused;  // the service then refused its credential
    } cases[] = {
        {"opened from the tray", me, false},
        {"credential refused", me, true},
        {"the guest, opened from the toolbar", Logic::GetGuestLogin(), false},
    };
    auto* close = login_->ButtonById(Client::LoginView::CloseButton);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseAccount(c.uid);
        model_->Fire(Logic::Event::AccountLogInSucceeded(c.uid));
        if (c.refused) {
            model_->Fire(Logic::Event::FriendAddFailed(Logic::Friend(L"bea@x.org", 0),
                                                       Logic::CredentialRefusedText));
            ASSERT_TRUE(
                PumpUntil([this] { return canvas_->TopViewId() == Client::LoginView::ViewId; }));
        } else {
            Open();
        }
        ASSERT_TRUE(close->isVisible());
        EXPECT_EQ(login_->childAt(close->geometry().center()), close) << "nothing covers it";
        Click(close);
        EXPECT_EQ(canvas_->OpenCount(), 0u);
        ASSERT_FALSE(model_->IsContextEmpty());
        EXPECT_EQ(model_->GetUserContext()->GetUid(), c.uid) << "the account stays";
        model_->Fire(Logic::Event::AccountLogOutSucceeded());
        model_->ResetUserContext();
    }
}

// A failure's reason shows whole, with the buttons (or, over the guest's slideshow, the boxes)
// moved down for it and the panel grown to hold them; at a start whose sign-in failed (a
// certificate that does not verify, a pictures folder that cannot be written) the box opens
// with the account's address and that reason. Opened again without one, the panel is its own
// size.
TEST_F(LoginTest, AFailureShowsItsWholeReasonAlsoAtStart) {
    Logic::InstallSlideshow();
    const std::wstring me = L"me@example.org";
    const std::wstring unwritable =
        Logic::UnwritableFolderText({L"/home/someone/Pictures/Lumivale", L"Permission denied"});
    struct Case {
        const char* name;
        std::wstring text;
        bool atStart;  // else the view's own sign-in failed
        bool guest;    // the guest is signed in (its layout)
    } cases[] = {
        {"certificate, at start", Logic::LogInUnverifiedText, true, false},
        {"pictures folder, at start", unwritable, true, false},
        {"certificate, signing in again", Logic::LogInUnverifiedText, false, false},
        {"certificate, over the guest", Logic::LogInUnverifiedText, false, true},
    };
    const int ownHeight = login_->height();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Remember(me);
        if (c.guest) {
            UseAccount(Logic::GetGuestLogin());
        }
        if (c.atStart) {
            model_->Fire(Logic::Event::AccountLogInFailed(me, c.text));
            ASSERT_TRUE(
                PumpUntil([this] { return canvas_->TopViewId() == Client::LoginView::ViewId; }));
            EXPECT_EQ(login_->Email()->text(), QString::fromStdWString(me));
            EXPECT_TRUE(login_->Password()->hasFocus());
        } else {
            Open();
            SignIn(QString::fromStdWString(me), QStringLiteral("secret"));
            model_->Fire(Logic::Event::AccountLogInFailed(me, c.text));
        }
        const QLabel* label = login_->MessageLabel();
        ASSERT_EQ(label->text(), QString::fromStdWString(c.text));
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "cut off";
        EXPECT_GT(label->heightForWidth(label->width()), 2 * label->fontMetrics().height())
            << "a reason of more than two lines";
        for (const QWidget* child : login_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!child->isVisibleTo(login_)) {
                continue;
            }
            const char* what = child->metaObject()->className();
            EXPECT_TRUE(login_->rect().contains(child->geometry())) << what << " in the panel";
            if (child != label) {
                EXPECT_FALSE(child->geometry().intersects(label->geometry())) << what;
            }
        }
        model_->CloseAllWindows();
        model_->ResetUserContext();
        Open();
        EXPECT_EQ(login_->height(), ownHeight);
        model_->CloseAllWindows();
    }
}

}  // namespace
