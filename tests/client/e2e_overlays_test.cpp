// A first-time user's road through the whole client against the local service, driven through
// the overlays' own controls: the guest's slideshow, "Join Now", registration and its automatic
// sign-in, an invitation, "Sign Out", signing in again with the new password and a password
// reset; a guest sign-in that fails until the service is back and "Retry" is pressed; the
// tray's "Sign In" chosen while the sign-in box's sign-in waits for the job worker; and sign-ins
// that meet a photo list the client refuses (one photo with a 5,000-character path): a friend's
// is left out and named, the account's own ends the sign-in with a way back to what was shown.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <latch>
#include <map>
#include <utility>

#include "client/canvas_view.h"
#include "client/main_frame.h"
#include "client/model.h"
#include "client/notify_popups.h"
#include "client/resources_text.h"
#include "client/tray.h"
#include "client/user_idle.h"
#include "client/views/guest_login_fail_view.h"
#include "client/views/invite_view.h"
#include "client/views/login_view.h"
#include "client/views/my/friend_list.h"
#include "client/views/my/share_panel.h"
#include "client/views/register_view.h"
#include "client/views/reset_password_view.h"
#include "client/views/top_toolbar_view.h"
#include "client/window_state.h"
#include "client_fixture.h"
#include "core/format.h"
#include "core/text.h"
#include "host/game_loop.h"
#include "host/startup.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/account_login.h"
#include "logic/account/jobs/controller.h"
#include "logic/account/jobs/io_req_manager.h"
#include "logic/account/jobs/io_req_scheduler.h"
#include "logic/account/jobs/refusal_text.h"
#include "logic/slideshow/slideshow_context.h"
#include "logic/store/app_folders.h"
#include "logic/store/app_registry.h"
#include "logic/store/config_file.h"
#include "logic/store/guest_account.h"
#include "logic/store/user.h"
#include "tests/support/demo_account.h"
#include "tests/support/function_job.h"
#include "tests/support/service_fixture.h"
#include "tools/service/credentials.h"
#include "tools/service/demo.h"

namespace {

using lumivale::test::TypeInto;

// The client's main window over a running game loop, started as a first-time user would.
class Road {
public:
    Road() {
        Logic::InstallSlideshow();
        Client::InputActivity::Install();
        frame_ = std::make_unique<Client::MainFrame>(loop_, false);
        frame_->CreateWindowFromState(
            Client::WindowState{Client::DefaultPlacement(), false, false});
        frame_->show();
        frame_->activateWindow();
        QMetaObject::invokeMethod(
            frame_.get(), [this] { frame_->OnDeferredInit(); }, Qt::QueuedConnection);
    }
    ~Road() {
        frame_->close();
        for (int i = 0; i < 100000 && loop_.RunOnce(); ++i) {
        }
        Logic::ShutdownJobThreads();
        frame_.reset();
    }

    // Runs the game loop until the condition holds or about 90 s passed.
    bool RunUntil(const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > 90000 || !loop_.RunOnce()) {
                return false;
            }
        }
        return true;
    }
    std::wstring SignedIn() const {
        const auto model = frame_->GetModel();
        const auto context = model->IsContextEmpty() ? nullptr : model->GetUserContext();
        return context ? context->GetUid() : std::wstring();
    }
    int Top() const { return frame_->GetCanvas()->TopViewId(); }
    template <class T>
    T* Find() const {
        return frame_->findChild<T*>();
    }
    QWidget* ToolbarButton(int id) const { return Find<Client::TopToolbarView>()->Button(id); }
    Client::MainFrame& Frame() { return *frame_; }

private:
    Client::CGameLoop loop_;
    std::unique_ptr<Client::MainFrame> frame_;
};

void Click(QWidget* button) {
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

QString Message(Client::OverlayView* view) {
    return view->MessageLabel()->text();
}

// A photo of the owner whose file name is 5,000 characters long, past what the client reads.
std::string AddOverlongPhoto(lumivale::test::Service& service, const std::string& owner) {
    const std::string jpeg = lumivale::test::Service::jpeg(8, 8, 1);
    return service.store().add_media(owner, jpeg, jpeg, "",
                                     {{"original.name", std::string(5000, 'p')}});
}

// Saves the main window into the folder LUMIVALE_TEST_SHOTS names, when it names one.
void Shot(Road& road, const char* name) {
    if (const char* shots = std::getenv("LUMIVALE_TEST_SHOTS")) {
        road.Frame().grab().save(QString::fromUtf8(shots) + QLatin1Char('/') +
                                 QString::fromUtf8(name));
    }
}

TEST(OverlaysEndToEnd, FirstTimeUserRegistersInvitesSignsOutAndBackIn) {
    lumivale::test::EnsureApplication();
    lumivale::test::Service service;
    lumivale::test::ServeDemo(service);
    Road road;
    const std::wstring guest = Logic::GetGuestLogin();
    ASSERT_TRUE(road.RunUntil([&] {
        return road.SignedIn() == guest &&
               road.ToolbarButton(Client::TopToolbarView::JoinNow) != nullptr;
    })) << "the guest's start";
    ASSERT_TRUE(road.RunUntil([&] { return !road.Frame().IsPaused(); }));
    // My Lumivale pauses the slideshow while it is open.
    road.Frame().GetController()->OpenMyLumivaleWindow();
    EXPECT_TRUE(road.Frame().IsPaused());
    road.Frame().GetController()->CloseMyLumivaleWindow();
    ASSERT_TRUE(road.RunUntil([&] { return !road.Frame().IsPaused(); }));

    // Join Now: the address is checked with the service, the password is taken whole.
    Click(road.ToolbarButton(Client::TopToolbarView::JoinNow));
    ASSERT_EQ(road.Top(), Client::RegisterView::ViewId);
    EXPECT_TRUE(road.Frame().IsPaused()) << "an open overlay pauses the slideshow";
    auto* registration = road.Find<Client::RegisterView>();
    const QString address = QStringLiteral("road@example.org");
    const QString password(64, QLatin1Char('k'));
    // A taken address is not available; one that is no address at all is said not to be one.
    for (const auto& [refused, message] :
         {std::pair{QStringLiteral("demo@lumivale.test"), "Email address is not available."},
          std::pair{QStringLiteral("notanemail"), "Please enter a valid email address."}}) {
        TypeInto(registration->Email(), refused);
        ASSERT_TRUE(road.RunUntil([&] { return registration->EmailState() == 0; }));
        EXPECT_EQ(Message(registration), QString::fromUtf8(message));
    }
    TypeInto(registration->Email(), address);
    TypeInto(registration->Password(), password);
    TypeInto(registration->Retype(), password);
    ASSERT_TRUE(road.RunUntil([&] { return registration->Submit()->isEnabled(); }));
    QTest::keyClick(registration->Retype(), Qt::Key_Return);
    ASSERT_TRUE(road.RunUntil([&] {
        return road.SignedIn() == address.toStdWString() &&
               road.ToolbarButton(Client::TopToolbarView::SignOut) != nullptr;
    }));
    EXPECT_EQ(road.Top(), 0);
    EXPECT_EQ(Logic::AppRegistry::instance()->GetRecentUser(), address.toStdWString());
    const auto account = service.store().account(address.toStdString());
    ASSERT_TRUE(account);
    EXPECT_EQ(account->hash, lumivale::service::password_hash(password.toStdString()));
    EXPECT_TRUE(registration->Password()->text().isEmpty());

    // Invitations: a new address is invited, a member is asked.
    road.Frame().GetController()->OpenInviteWindow();
    auto* invite = road.Find<Client::InviteView>();
    ASSERT_EQ(road.Top(), Client::InviteView::ViewId);
    struct Case {
        QString address;
        const char* text;
    } cases[] = {
        {QStringLiteral("newfriend@example.org"), "Email Invitation sent."},
        {QStringLiteral("friend@lumivale.test"),
         "Invite to share photos has been sent. Awaiting approval."},
    };
    for (const auto& c : cases) {
        TypeInto(invite->Email(), c.address);
        QTest::keyClick(invite->Email(), Qt::Key_Return);
        ASSERT_TRUE(road.RunUntil([&] { return Message(invite) == QString::fromUtf8(c.text); }));
    }
    EXPECT_EQ(service.requests_to("/addcontacts").size(), 2u);
    if (const char* shots = std::getenv("LUMIVALE_TEST_SHOTS")) {
        road.Frame().grab().save(QString::fromUtf8(shots) + QStringLiteral("/invite.png"));
    }
    QTest::keyClick(invite->Email(), Qt::Key_Escape);
    EXPECT_EQ(road.Top(), 0);

    // Sign Out opens the sign-in view with the address; the new password signs in again.
    Click(road.ToolbarButton(Client::TopToolbarView::SignOut));
    ASSERT_TRUE(road.RunUntil([&] { return road.Top() == Client::LoginView::ViewId; }));
    auto* login = road.Find<Client::LoginView>();
    EXPECT_EQ(login->Email()->text(), address);
    EXPECT_TRUE(login->Password()->text().isEmpty());
    TypeInto(login->Password(), QStringLiteral("wrong password"));
    QTest::keyClick(login->Password(), Qt::Key_Return);
    // While the sign-in runs the box says so; its refusal then takes the words' place.
    const QString signingIn = QString::fromWCharArray(Client::Model::SigningInText);
    ASSERT_TRUE(
        road.RunUntil([&] { return !Message(login).isEmpty() && Message(login) != signingIn; }));
    EXPECT_EQ(Message(login), QStringLiteral("Unable to sign in. Check your email address and "
                                             "password or create a new account."));
    EXPECT_TRUE(login->Email()->isEnabled());
    // An address without an account leaves no settings file and no photo folder behind.
    const QString unknown = QStringLiteral("unknown@example.org");
    TypeInto(login->Email(), unknown);
    TypeInto(login->Password(), QStringLiteral("whatever"));
    QTest::keyClick(login->Password(), Qt::Key_Return);
    ASSERT_TRUE(road.RunUntil([&] { return login->Email()->isEnabled(); }));
    EXPECT_FALSE(std::filesystem::exists(
        core::to_path(Logic::ConfigSection::GetConfigFilePath(unknown.toStdWString()))));
    EXPECT_FALSE(std::filesystem::exists(
        core::to_path(Logic::Application::instance()->PicturesFolder) / unknown.toStdString()));
    TypeInto(login->Email(), address);
    TypeInto(login->Password(), password);
    QTest::keyClick(login->Password(), Qt::Key_Return);
    ASSERT_TRUE(road.RunUntil([&] {
        return road.SignedIn() == address.toStdWString() && road.Top() == 0 &&
               road.ToolbarButton(Client::TopToolbarView::SignOut) != nullptr;
    }));
    EXPECT_TRUE(login->Password()->text().isEmpty());

    // Password Reset from the sign-in view: a known address, then an unknown one.
    Click(road.ToolbarButton(Client::TopToolbarView::SignOut));
    ASSERT_TRUE(road.RunUntil([&] { return road.Top() == Client::LoginView::ViewId; }));
    Click(login->ButtonById(Client::LoginView::PasswordResetButton));
    ASSERT_EQ(road.Top(), Client::ResetPasswordView::ViewId);
    auto* reset = road.Find<Client::ResetPasswordView>();
    struct Reset {
        QString address;
        const char* text;
    } resets[] = {
        {address, "Your password has been reset."},
        {QStringLiteral("nobody@example.org"),
         "Unable to reset the password. Please, make sure you entered the correct email."},
    };
    for (const auto& r : resets) {
        TypeInto(reset->Email(), r.address);
        Click(reset->Submit());
        Click(reset->Submit());
        ASSERT_TRUE(road.RunUntil([&] { return Message(reset) == QString::fromUtf8(r.text); }));
    }
    EXPECT_EQ(service.requests_to("/resetpassword").size(), 2u) << "one request per address";
    Click(reset->Cancel());
    EXPECT_EQ(road.Top(), Client::LoginView::ViewId);
}

TEST(OverlaysEndToEnd, AFailedGuestSignInIsRetried) {
    lumivale::test::EnsureApplication();
    lumivale::test::Service service;
    lumivale::test::ServeDemo(service);
    service.set_refusing(true);
    Road road;
    ASSERT_TRUE(road.RunUntil([&] { return road.Top() == Client::GuestLoginFailView::ViewId; }));
    auto* failure = road.Find<Client::GuestLoginFailView>();
    ASSERT_TRUE(road.RunUntil([&] { return failure->Retry()->isEnabled(); }));
    EXPECT_FALSE(Message(failure).isEmpty());
    service.set_refusing(false);
    Click(failure->Retry());
    const std::wstring guest = Logic::GetGuestLogin();
    ASSERT_TRUE(road.RunUntil([&] { return road.SignedIn() == guest && road.Top() == 0; }));
    EXPECT_EQ(Logic::AppRegistry::instance()->GetRecentUser(), guest);
}

// Nobody signed in, the sign-in box's sign-in waits behind a busy job worker when "Sign In" is
// chosen in the tray. That choice must not undo the typed account's sign-in once it ran: neither
// sign it out nor sign the recent account (the guest) in over it.
TEST(OverlaysEndToEnd, TheTraysSignInLeavesTheBoxsWaitingSignInAlone) {
    lumivale::test::EnsureApplication();
    lumivale::test::Service service;
    lumivale::test::ServeDemo(service);
    Road road;
    const std::wstring guest = Logic::GetGuestLogin();
    ASSERT_TRUE(road.RunUntil([&] { return road.SignedIn() == guest; })) << "the guest's start";
    ASSERT_EQ(Logic::AppRegistry::instance()->GetRecentUser(), guest);
    road.Frame().GetController()->AccountLogout();
    ASSERT_TRUE(road.RunUntil([&] { return road.Top() == Client::LoginView::ViewId; }));
    ASSERT_TRUE(road.RunUntil([&] { return road.SignedIn().empty(); }));
    auto* login = road.Find<Client::LoginView>();
    ASSERT_TRUE(road.RunUntil([&] { return login->Email()->isEnabled(); }));

    std::latch busy{1};
    std::latch release{1};
    Logic::IOReqManager::instance()->Add(std::make_shared<lumivale::test::FunctionJob>([&] {
        busy.count_down();
        release.wait();
    }));
    busy.wait();
    const QString demo = QString::fromUtf8(lumivale::service::kDemoUser);
    TypeInto(login->Email(), demo);
    TypeInto(login->Password(), QString::fromUtf8(lumivale::service::kDemoPassword));
    QTest::keyClick(login->Password(), Qt::Key_Return);
    road.Frame().GetTray()->Command(Client::Resources::SignIn);
    release.count_down();
    ASSERT_TRUE(road.RunUntil([&] { return road.SignedIn() == demo.toStdWString(); }));
    // Whatever the tray's choice queued has run before the second of these two jobs.
    std::atomic<bool> behind{false};
    Client::QueueJob(L"First",
                     [&behind] { Client::QueueJob(L"Second", [&behind] { behind = true; }); });
    ASSERT_TRUE(road.RunUntil([&] { return behind.load(); }));
    EXPECT_EQ(road.SignedIn(), demo.toStdWString());
}

// A friend's photo list that the client refuses is left out: the account signs in with its own
// photos and the other friend's, the refused friend is named once in the message pop-up and in
// My Lumivale's friend list.
TEST(OverlaysEndToEnd, AFriendsRefusedListIsLeftOutAndNamed) {
    lumivale::test::EnsureApplication();
    lumivale::test::Service service;
    const std::wstring demo = lumivale::test::ServeDemoAsRecent(service);
    ASSERT_FALSE(demo.empty());
    const std::string refused = lumivale::service::kDemoFriend;
    AddOverlongPhoto(service, refused);
    const std::string other = "other@lumivale.test";
    service.store().add_account(other, "other");
    service.store().connect(lumivale::service::kDemoUser, other);
    const std::string jpeg = lumivale::test::Service::jpeg(8, 8, 1);
    service.store().add_media(other, jpeg, jpeg, "the other friend's");
    Road road;
    ASSERT_TRUE(road.RunUntil([&] {
        return road.SignedIn() == demo &&
               road.ToolbarButton(Client::TopToolbarView::SignOut) != nullptr;
    }));
    const std::wstring sentence =
        core::format(Logic::ListUnreadableText, core::utf8_to_wide(refused),
                     std::wstring(Logic::DetailTooLongText));
    auto* tray = road.Frame().GetTray();
    ASSERT_TRUE(road.RunUntil([&] {
        return tray->MessageWindow() != nullptr &&
               tray->MessageWindow()->Text() == QString::fromStdWString(sentence);
    })) << "the friend named in the message pop-up";
    std::map<std::wstring, std::size_t> held;
    for (const auto& [owner, records] :
         road.Frame().GetModel()->GetUserContext()->GetRecords()->CopyRecords()) {
        held[owner] = records.size();
    }
    EXPECT_GT(held[demo], 0u);
    EXPECT_EQ(held[core::utf8_to_wide(other)], 1u);
    EXPECT_EQ(held[core::utf8_to_wide(refused)], 0u);

    road.Frame().GetController()->OpenShareWindow();
    Client::MyLumivaleFriendList* list = nullptr;
    ASSERT_TRUE(road.RunUntil([&] {
        const auto* share = road.Find<Client::MyLumivaleSharePanel>();
        list = share != nullptr ? share->List() : nullptr;
        return list != nullptr && list->isVisible() &&
               list->Model().RowOf(core::utf8_to_wide(refused)) >= 0;
    })) << (list != nullptr) << " " << (list != nullptr && list->isVisible()) << " "
        << (list != nullptr ? list->GetItemCount() : -1) << " " << road.Top();
    const int row = list->Model().RowOf(core::utf8_to_wide(refused));
    EXPECT_EQ(list->GetItemText(row, Client::MyLumivaleFriendList::Friends),
              QString::fromStdString(refused) + QStringLiteral(" (photos could not be read)"));
    const int fine = list->Model().RowOf(core::utf8_to_wide(other));
    EXPECT_EQ(list->GetItemText(fine, Client::MyLumivaleFriendList::Friends),
              QString::fromStdString(other));
    Shot(road, "refusal-friend-list.png");
}

// The account's own list refused, on a first sign-in over the guest's slideshow: the reason in
// plain words, the typed password kept, Close and Escape offered; Escape goes back to the guest's
// slideshow with Sign In offered, and the tray tip says what happened. Once the photo is gone
// from the service the same password signs in, and nothing shows the refusal any more.
TEST(OverlaysEndToEnd, TheAccountsOwnRefusedListLeavesAWayBack) {
    lumivale::test::EnsureApplication();
    lumivale::test::Service service;
    lumivale::test::ServeDemo(service);
    const std::string wide = "wide@example.org";
    service.store().add_account(wide, "widepass");
    const std::string bad = AddOverlongPhoto(service, wide);
    Road road;
    const std::wstring guest = Logic::GetGuestLogin();
    ASSERT_TRUE(road.RunUntil([&] {
        return road.SignedIn() == guest &&
               road.ToolbarButton(Client::TopToolbarView::SignIn) != nullptr;
    })) << "the guest's start";
    // The tip while the guest is signed in (without a tray host it never says "Online").
    auto* tray = road.Frame().GetTray();
    ASSERT_TRUE(road.RunUntil([&] { return tray->Tip() != QStringLiteral("Lumivale"); }));
    const QString before = tray->Tip();

    Click(road.ToolbarButton(Client::TopToolbarView::SignIn));
    ASSERT_EQ(road.Top(), Client::LoginView::ViewId);
    auto* login = road.Find<Client::LoginView>();
    TypeInto(login->Email(), QString::fromStdString(wide));
    TypeInto(login->Password(), QStringLiteral("widepass"));
    QTest::keyClick(login->Password(), Qt::Key_Return);
    const QString signingIn = QString::fromWCharArray(Client::Model::SigningInText);
    ASSERT_TRUE(
        road.RunUntil([&] { return !Message(login).isEmpty() && Message(login) != signingIn; }));
    const std::wstring reason = core::format(Logic::LogInListTooLargeText, core::utf8_to_wide(wide),
                                             std::wstring(Logic::DetailTooLongText));
    EXPECT_EQ(Message(login), QString::fromStdWString(reason));
    EXPECT_EQ(login->Password()->text(), QStringLiteral("widepass")) << "the password was right";
    auto* close = login->ButtonById(Client::LoginView::CloseButton);
    EXPECT_TRUE(close->isVisible());
    EXPECT_EQ(login->childAt(close->geometry().center()), close) << "nothing covers Close";
    ASSERT_TRUE(road.RunUntil([&] { return road.SignedIn() == guest; }))
        << "the guest's slideshow behind the box";
    EXPECT_TRUE(road.RunUntil([&] { return tray->Tip() == QString::fromStdWString(reason); }))
        << tray->Tip().toStdString();
    Shot(road, "refusal-signin.png");

    QTest::keyClick(login->Password(), Qt::Key_Escape);
    EXPECT_EQ(road.Top(), 0);
    EXPECT_EQ(road.SignedIn(), guest);
    EXPECT_NE(road.ToolbarButton(Client::TopToolbarView::SignIn), nullptr);
    EXPECT_NE(road.ToolbarButton(Client::TopToolbarView::JoinNow), nullptr);
    EXPECT_TRUE(road.ToolbarButton(Client::TopToolbarView::MyLumivale)->isEnabled());
    ASSERT_TRUE(road.RunUntil([&] { return !road.Frame().IsPaused(); })) << "the slideshow plays";
    EXPECT_EQ(tray->Tip(), QString::fromStdWString(reason));
    Shot(road, "refusal-after-close.png");

    // Mended on the service: the next sign-in goes through and says nothing of the refusal.
    service.store().with([&](lumivale::service::State& state) { state.erase_media(bad); });
    Click(road.ToolbarButton(Client::TopToolbarView::SignIn));
    ASSERT_EQ(road.Top(), Client::LoginView::ViewId);
    TypeInto(login->Email(), QString::fromStdString(wide));
    TypeInto(login->Password(), QStringLiteral("widepass"));
    QTest::keyClick(login->Password(), Qt::Key_Return);
    ASSERT_TRUE(road.RunUntil([&] {
        return road.SignedIn() == core::utf8_to_wide(wide) && road.Top() == 0 &&
               road.ToolbarButton(Client::TopToolbarView::SignOut) != nullptr;
    }));
    EXPECT_TRUE(road.RunUntil([&] { return tray->Tip() == before; })) << tray->Tip().toStdString();
    EXPECT_EQ(road.Frame().GetModel()->GetSignInRefusal(), L"");
}

// At start, the remembered account's own list refused: the sign-in box opens with the reason and
// a Close; Close (or Escape) leaves the guest's slideshow playing in its place, Sign In and Join
// Now offered, the tray tip saying why, and the refused account still the one the next start
// tries. One start a process: each way of leaving the box is a test of its own.
void LeaveTheRefusedBoxAtStart(bool escape) {
    lumivale::test::EnsureApplication();
    lumivale::test::Service service;
    const std::wstring demo = lumivale::test::ServeDemoAsRecent(service);
    ASSERT_FALSE(demo.empty());
    AddOverlongPhoto(service, lumivale::service::kDemoUser);
    Road road;
    ASSERT_TRUE(road.RunUntil([&] { return road.Top() == Client::LoginView::ViewId; }));
    auto* login = road.Find<Client::LoginView>();
    const std::wstring reason =
        core::format(Logic::LogInListTooLargeText, demo, std::wstring(Logic::DetailTooLongText));
    ASSERT_TRUE(road.RunUntil([&] { return Message(login) == QString::fromStdWString(reason); }));
    auto* close = login->ButtonById(Client::LoginView::CloseButton);
    EXPECT_TRUE(close->isVisible());
    EXPECT_EQ(login->childAt(close->geometry().center()), close) << "nothing covers Close";
    EXPECT_EQ(road.SignedIn(), L"");
    if (escape) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr ? focus : login, Qt::Key_Escape);
    } else {
        Click(close);
    }
    EXPECT_TRUE(road.RunUntil([&] { return road.Top() == 0; }));
    const std::wstring guest = Logic::GetGuestLogin();
    ASSERT_TRUE(road.RunUntil([&] {
        return road.SignedIn() == guest &&
               road.ToolbarButton(Client::TopToolbarView::SignIn) != nullptr &&
               road.ToolbarButton(Client::TopToolbarView::JoinNow) != nullptr;
    })) << "the guest stands in";
    EXPECT_TRUE(road.RunUntil([&] { return !road.Frame().IsPaused(); }))
        << "the guest's slideshow plays";
    EXPECT_TRUE(road.RunUntil(
        [&] { return road.ToolbarButton(Client::TopToolbarView::MyLumivale)->isEnabled(); }));
    auto* tray = road.Frame().GetTray();
    EXPECT_TRUE(road.RunUntil([&] { return tray->Tip() == QString::fromStdWString(reason); }))
        << tray->Tip().toStdString();
    EXPECT_EQ(Logic::AppRegistry::instance()->GetRecentUser(), demo)
        << "the next start tries the account again";
    Shot(road, escape ? "refusal-start-after-escape.png" : "refusal-start-after-close.png");
    // Sign In opens the box again, which Escape closes; the guest stays.
    Click(road.ToolbarButton(Client::TopToolbarView::SignIn));
    ASSERT_EQ(road.Top(), Client::LoginView::ViewId);
    EXPECT_TRUE(close->isVisible());
    // The key goes where the keyboard's focus is, as a user's does.
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus != nullptr ? focus : login, Qt::Key_Escape);
    EXPECT_EQ(road.Top(), 0);
    EXPECT_EQ(road.SignedIn(), guest);
}

TEST(OverlaysEndToEnd, AtStartARefusedListStillOffersCloseAndSignIn) {
    LeaveTheRefusedBoxAtStart(false);
}

TEST(OverlaysEndToEnd, AtStartARefusedListLeftWithEscapeLeavesTheGuestsSlideshow) {
    LeaveTheRefusedBoxAtStart(true);
}

}  // namespace
