// The registration overlay over a recording controller: the address checked once typing paused
// and only its own answer taken, the password marks, Submit and Enter under one rule, one
// registration at a time with the whole password, the automatic sign-in from the job thread,
// password boxes emptied, "Existing User? Sign-In" leading on to the sign-in view, and addresses
// refused for their own cause.
#include <gtest/gtest.h>

#include <QLabel>
#include <cstdint>
#include <thread>

#include "logic/account/context/user_context.h"
#include "logic/account/jobs/account_jobs.h"
#include "logic/events/events.h"
#include "overlay_fixture.h"
#include "tests/client/quiet_ticks.h"

namespace {

using lumivale::test::OverlayTest;
using lumivale::test::PumpUntil;

class RegisterTest : public OverlayTest {
protected:
    void SetUp() override {
        OverlayTest::SetUp();
        model_->OpenWindow(Client::RegisterView::ViewId);
    }
    // Types the address and answers its check as the service would.
    void GoodAddress(const QString& address) {
        Type(register_->Email(), address);
        ASSERT_TRUE(PumpUntil([&] {
            return controller_->Count(L"AccountIsExists(" + address.toStdWString() + L")") == 1;
        }));
        model_->Fire(Logic::Event::AccountIsExistsSucceeded(address.toStdWString(), false));
    }
    std::vector<std::wstring> Calls(const std::wstring& prefix) const {
        std::vector<std::wstring> found;
        for (const auto& call : controller_->Calls()) {
            if (call.rfind(prefix, 0) == 0) {
                found.push_back(call);
            }
        }
        return found;
    }
};

TEST_F(RegisterTest, TheAddressIsCheckedOnceAfterTypingPaused) {
    // The view's clock stands still while the parts are typed, however slowly: one check, half a
    // second after the last key, whatever the ticks do.
    std::int64_t now = 100000;
    register_->Debounce().SetClock([&now] { return now; });
    for (const char* part : {"new", "comer", "@example", ".org"}) {
        QTest::keyClicks(register_->Email(), QString::fromLatin1(part));
        QCoreApplication::processEvents();
        now += 400;
    }
    lumivale::test::DeliverTick(register_->Debounce());
    EXPECT_TRUE(Calls(L"AccountIsExists").empty()) << "a tick 400 ms after the last key";
    now += 100;
    lumivale::test::DeliverTick(register_->Debounce());
    EXPECT_EQ(Calls(L"AccountIsExists"),
              std::vector<std::wstring>{L"AccountIsExists(newcomer@example.org)"});
    register_->Debounce().SetClock({});
    // An answer for an address no longer in the box is ignored; the edit itself removed the
    // old state.
    model_->Fire(Logic::Event::AccountIsExistsSucceeded(L"newcomer@example.org", false));
    EXPECT_EQ(register_->EmailState(), 1);
    QTest::keyClick(register_->Email(), Qt::Key_X);
    EXPECT_EQ(register_->EmailState(), -1) << "an edited address is unchecked";
    model_->Fire(Logic::Event::AccountIsExistsSucceeded(L"newcomer@example.org", true));
    EXPECT_EQ(register_->EmailState(), -1);
    // A taken address; an emptied box is refused without asking.
    GoodAddress(QStringLiteral("taken@example.org"));
    model_->Fire(Logic::Event::AccountIsExistsSucceeded(L"taken@example.org", true));
    EXPECT_EQ(register_->EmailState(), 0);
    EXPECT_EQ(Message(register_), QStringLiteral("Email address is not available."));
    controller_->Clear();
    Type(register_->Email(), QString());
    ASSERT_TRUE(PumpUntil([&] { return register_->EmailState() == 0; }));
    EXPECT_EQ(Message(register_), QStringLiteral("Please enter a valid email address."));
    EXPECT_TRUE(Calls(L"AccountIsExists").empty());
}

TEST_F(RegisterTest, PasswordMarksAndSubmitFollowOneRule) {
    GoodAddress(QStringLiteral("me@example.org"));
    struct Case {
        const char* password;
        const char* retype;
        int passwordState, retypeState;
        const char* message;
        bool submit;
    } cases[] = {
        {"12345", "", -1, -1, "", false},  // too short: no marks
        {"123456", "", 1, -1, "", false},
        {"123456", "123", 1, -1, "", false},  // a leading part: no mark yet
        {"123456", "124", 1, 0, "Your passwords do not match.", false},
        {"123456", "1234567", 1, 0, "Your passwords do not match.", false},
        {"123456", "123456", 1, 1, "", true},
        {"\xF0\x9F\x93\xB7\xF0\x9F\x93\xB7"
         "abc",
         "", -1, -1, "", false},  // 5 characters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.password) + " / " + c.retype);
        Type(register_->Password(), QString::fromUtf8(c.password));
        Type(register_->Retype(), QString::fromUtf8(c.retype));
        EXPECT_EQ(register_->PasswordState(), c.passwordState);
        EXPECT_EQ(register_->RetypeState(), c.retypeState);
        EXPECT_EQ(Message(register_), QString::fromUtf8(c.message));
        EXPECT_EQ(register_->Submit()->isEnabled(), c.submit);
        // Enter obeys the same rule as the button.
        Key(Qt::Key_Return);
        EXPECT_EQ(Calls(L"AccountRegister").size(), c.submit ? 1u : 0u);
        if (c.submit) {
            EXPECT_FALSE(register_->Submit()->isEnabled()) << "one registration at a time";
            Key(Qt::Key_Return);
            EXPECT_EQ(Calls(L"AccountRegister").size(), 1u);
            model_->Fire(Logic::Event::AccountRegisterFailed(L"me@example.org", L"Refused."));
            EXPECT_EQ(Message(register_), QStringLiteral("Refused."));
            EXPECT_TRUE(register_->Submit()->isEnabled());
            controller_->Clear();
        }
    }
}

// Enter straight after the retyped password, before the address's answer (typing has not yet
// paused, or the service is slow to answer): the box says the address is being checked, asks at
// once, and registers when the answer finds the address free; a taken one is told, nothing sent.
TEST_F(RegisterTest, EnterBeforeTheAddressesAnswerRegistersOnceItComes) {
    std::int64_t now = 100000;
    register_->Debounce().SetClock([&now] { return now; });
    struct Case {
        const char* address;
        bool askedBefore;  // the pause passed and the check went out before Enter
        bool taken;
    } cases[] = {
        {"quick@example.org", false, false},
        {"slow@example.org", true, false},
        {"taken@example.org", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        controller_->Clear();
        const QString address = QString::fromLatin1(c.address);
        const std::wstring asked = L"AccountIsExists(" + address.toStdWString() + L")";
        Type(register_->Email(), address);
        if (c.askedBefore) {
            now += 1000;
            lumivale::test::DeliverTick(register_->Debounce());
            ASSERT_EQ(Calls(L"AccountIsExists"), std::vector<std::wstring>{asked});
        }
        Key(Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("secret1"));
        Key(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), register_->Retype());
        QTest::keyClicks(register_->Retype(), QStringLiteral("secret1"));
        Key(Qt::Key_Return);
        EXPECT_EQ(Message(register_), QString::fromWCharArray(Client::RegisterView::CheckingText));
        EXPECT_EQ(Calls(L"AccountIsExists"), std::vector<std::wstring>{asked}) << "asked once";
        EXPECT_TRUE(Calls(L"AccountRegister").empty());
        model_->Fire(Logic::Event::AccountIsExistsSucceeded(address.toStdWString(), c.taken));
        EXPECT_EQ(Calls(L"AccountRegister").size(), c.taken ? 0u : 1u);
        if (c.taken) {
            EXPECT_EQ(Message(register_), QStringLiteral("Email address is not available."));
        } else {
            model_->Fire(Logic::Event::AccountRegisterFailed(address.toStdWString(), L"Refused."));
        }
        Type(register_->Password(), QString());
        Type(register_->Retype(), QString());
    }
    // An address edited after Enter is a new one: its answer registers nothing.
    controller_->Clear();
    Type(register_->Email(), QStringLiteral("first@example.org"));
    Type(register_->Password(), QStringLiteral("secret1"));
    Type(register_->Retype(), QStringLiteral("secret1"));
    Key(Qt::Key_Return);
    Type(register_->Email(), QStringLiteral("second@example.org"));
    now += 1000;
    lumivale::test::DeliverTick(register_->Debounce());
    model_->Fire(Logic::Event::AccountIsExistsSucceeded(L"second@example.org", false));
    EXPECT_TRUE(Calls(L"AccountRegister").empty());
    EXPECT_TRUE(register_->Submit()->isEnabled());
    register_->Debounce().SetClock({});
}

TEST_F(RegisterTest, RegistersTheWholePasswordSignsInAndForgetsThePasswords) {
    const QString password(64, QLatin1Char('z'));
    GoodAddress(QStringLiteral("whole@example.org"));
    Type(register_->Password(), password);
    Type(register_->Retype(), password);
    Click(register_->Submit());
    ASSERT_EQ(Calls(L"AccountRegister"),
              std::vector<std::wstring>{L"AccountRegister(whole@example.org," +
                                        password.toStdWString() + L")"});
    // The success arrives on the job thread and signs the new account in from there.
    std::thread([&] {
        model_->Fire(
            Logic::Event::AccountRegisterSucceeded(L"whole@example.org", password.toStdWString()));
    }).join();
    ASSERT_TRUE(PumpUntil([this] { return controller_->Count(L"AccountLogin") == 1; }));
    const auto context = controller_->LastLogin();
    EXPECT_EQ(context->GetUid(), L"whole@example.org");
    EXPECT_EQ(context->GetPassword(), password.toStdWString());
    EXPECT_TRUE(context->GetImportGuestUploads());
    EXPECT_EQ(Logic::AppRegistry::instance()->GetRecentUser(), L"whole@example.org");
    ASSERT_TRUE(PumpUntil([this] { return register_->Password()->text().isEmpty(); }));
    EXPECT_TRUE(register_->Retype()->text().isEmpty());

    // Typed passwords do not survive closing either.
    Type(register_->Password(), QStringLiteral("another"));
    Key(Qt::Key_Escape);
    EXPECT_EQ(canvas_->OpenCount(), 0u);
    EXPECT_TRUE(register_->Password()->text().isEmpty());
}

TEST_F(RegisterTest, ExistingUserSignInLeadsToTheSignInView) {
    // Opened with nothing beneath and nobody signed in: the sign-in view follows.
    ASSERT_TRUE(register_->SignInButton()->isVisible());
    Click(register_->SignInButton());
    EXPECT_EQ(canvas_->TopViewId(), Client::LoginView::ViewId);
    // Opened over the sign-in view: only closes.
    model_->OpenWindow(Client::RegisterView::ViewId);
    Click(register_->SignInButton());
    EXPECT_EQ(canvas_->TopViewId(), Client::LoginView::ViewId);
    EXPECT_EQ(canvas_->OpenCount(), 1u);
    // The sign-in view's "New Account" opens it over itself.
    Click(login_->ButtonById(Client::LoginView::NewAccountButton));
    EXPECT_EQ(canvas_->TopViewId(), Client::RegisterView::ViewId);
    EXPECT_TRUE(login_->isVisible());
}

// Addresses the service would refuse are said to be refused for their own cause: one of the wrong
// form is not an address (the service is not asked); one checked as free but registered meanwhile
// is checked again when the view opens, and a registration refused for it marks it taken and shows
// the refusal whole, above the buttons' row, on a panel made taller for it.
TEST_F(RegisterTest, AddressesOfTheWrongFormOrTakenMeanwhileAreRefusedForTheirCause) {
    for (const char* bad : {"notanemail", "a@b@example.org", "@example.org", "me@", "me @x.org"}) {
        controller_->Clear();
        Type(register_->Email(), QString::fromUtf8(bad));
        ASSERT_TRUE(PumpUntil([&] { return register_->EmailState() == 0; })) << bad;
        EXPECT_EQ(Message(register_), QStringLiteral("Please enter a valid email address.")) << bad;
        EXPECT_TRUE(Calls(L"AccountIsExists").empty()) << bad;
    }

    GoodAddress(QStringLiteral("later@example.org"));
    ASSERT_EQ(register_->EmailState(), 1);
    Key(Qt::Key_Escape);
    controller_->Clear();
    model_->OpenWindow(Client::RegisterView::ViewId);
    EXPECT_EQ(register_->EmailState(), -1) << "no mark until the service answered again";
    EXPECT_EQ(Calls(L"AccountIsExists"),
              std::vector<std::wstring>{L"AccountIsExists(later@example.org)"});
    model_->Fire(Logic::Event::AccountIsExistsSucceeded(L"later@example.org", true));
    EXPECT_EQ(register_->EmailState(), 0);
    EXPECT_EQ(Message(register_), QStringLiteral("Email address is not available."));

    GoodAddress(QStringLiteral("race@example.org"));
    Type(register_->Password(), QStringLiteral("123456"));
    Type(register_->Retype(), QStringLiteral("123456"));
    const int plainHeight = register_->height();
    const int rowY = register_->SignInButton()->y();
    Click(register_->Submit());
    ASSERT_EQ(Calls(L"AccountRegister").size(), 1u);
    model_->Fire(Logic::Event::AccountRegisterFailed(L"race@example.org", Logic::AccountTakenText));
    EXPECT_EQ(register_->EmailState(), 0) << "the green mark goes";
    EXPECT_EQ(Message(register_), QString::fromWCharArray(Logic::AccountTakenText));
    const QLabel* label = register_->MessageLabel();
    const QRect button = register_->SignInButton()->geometry();
    const int needed = label->heightForWidth(label->width());
    EXPECT_GE(label->height(), needed);
    EXPECT_LE(label->y() + needed, button.top()) << "no line behind the button";
    EXPECT_LE(button.bottom(), register_->height());
    EXPECT_GT(register_->height(), plainHeight);
    // The last line is drawn, in the text's colour, where the button does not cover it.
    const QImage shown = register_->grab().toImage();
    int dark = 0;
    for (int y = label->y() + needed - 12; y < label->y() + needed; ++y) {
        for (int x = label->x(); x < label->x() + label->width(); ++x) {
            dark += qGray(shown.pixel(x, y)) < 90 ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 10) << "the refusal's last line is on screen";
    // A password edit keeps the address's refusal; an edited address takes it away, and the
    // panel is as it was.
    Type(register_->Retype(), QStringLiteral("12346"));
    EXPECT_EQ(Message(register_), QStringLiteral("Your passwords do not match."));
    Type(register_->Retype(), QStringLiteral("123456"));
    EXPECT_EQ(Message(register_), QString::fromWCharArray(Logic::AccountTakenText));
    GoodAddress(QStringLiteral("other@example.org"));
    EXPECT_EQ(register_->EmailState(), 1);
    EXPECT_TRUE(Message(register_).isEmpty());
    EXPECT_EQ(register_->height(), plainHeight);
    EXPECT_EQ(register_->SignInButton()->y(), rowY);
}

}  // namespace
