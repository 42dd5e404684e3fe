// The whole client started while the service's identity cannot be verified (its certificate is
// of an unrelated CA), as a user meets it: the sign-in view and the scene behind it give the one
// reason, Escape lets the guest stand in, which fails alike, and the "Lumivale Error" view's Retry
// tries the remembered account first; nothing reaches the service meanwhile. Once the certificate
// verifies again the client, asking by itself, signs the remembered account in: the views close
// and the bar's badge, the tray tip and the scene no longer give the reason. A view the user
// works in (registration typed in, the sign-in view with another address or a password) stays
// open meanwhile, and the remembered account signs in once it closed (the sign-in view's Close
// then lets no guest stand in) or is as it was offered.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "client/canvas_view.h"
#include "client/main_frame.h"
#include "client/model.h"
#include "client/tray.h"
#include "client/views/guest_login_fail_view.h"
#include "client/views/login_view.h"
#include "client/views/navigation_panel_view.h"
#include "client/views/register_view.h"
#include "client_fixture.h"
#include "core/text.h"
#include "host/service_wait.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/account_login.h"
#include "logic/store/guest_account.h"
#include "started_client.h"
#include "tests/support/demo_account.h"
#include "tests/support/service_fixture.h"

namespace {

using lumivale::service::CertChoice;
using lumivale::test::StartedClient;

// The scene behind a view when nobody is signed in and the service's reason is said.
constexpr int ReasonScene = 6;

// The client started while the service's identity cannot be verified, the wait asking often (so
// that a test does not wait the interval a user does): the remembered account's sign-in refused
// for the identity in the sign-in view, its address there and the password box empty.
class ClientIdentity : public ::testing::Test {
protected:
    static lumivale::test::Service::Config WrongCa() {
        lumivale::test::EnsureApplication();
        lumivale::test::Service::Config config;
        config.cert = CertChoice::wrong_ca;
        return config;
    }

    void SetUp() override {
        demo = lumivale::test::ServeDemoAsRecent(service);
        ASSERT_FALSE(demo.empty());
        client = std::make_unique<StartedClient>();
        canvas = client->frame.GetCanvas();
        wait = &client->frame.GetServiceWait();
        wait->SetPollMs(100);
        client->Start();
        box = dynamic_cast<Client::LoginView*>(canvas->GetViewById(Client::LoginView::ViewId));
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(client->RunUntil([&] {
            return canvas->TopViewId() == Client::LoginView::ViewId &&
                   box->MessageLabel()->text() == unverified && box->Password()->isEnabled();
        })) << "the remembered account's sign-in is refused for the identity";
        EXPECT_EQ(box->Email()->text(), QString::fromStdWString(demo));
        EXPECT_TRUE(box->Password()->text().isEmpty());
        EXPECT_TRUE(wait->IsWaiting());
        EXPECT_FALSE(canvas->IsUserAtWork()) << "the view as it was offered would not hold it";
    }

    // Whether the tray's tip gives the identity as the reason.
    bool TipSaysIdentity() const {
        return client->frame.GetTray()->Tip().contains(QStringLiteral("identity"));
    }

    // The certificate verifies (again) while the user works in the view on top: the client hears
    // that the service is there, and some ticks later the view is still open with what the user
    // typed, nobody signs in, and the wait goes on.
    void MendAndExpectTheViewKept(int viewId, const QLineEdit* typed) {
        const QString text = typed->text();
        ASSERT_FALSE(text.isEmpty());
        service.set_cert(CertChoice::trusted);
        ASSERT_TRUE(client->RunUntil([&] { return client->model.IsConnected(); }))
            << "the service's return reaches the client";
        lumivale::test::TimerTicks ticks;
        wait->installEventFilter(&ticks);
        EXPECT_TRUE(client->RunUntil([&] { return ticks.count >= 3 || !wait->IsWaiting(); }));
        wait->removeEventFilter(&ticks);
        EXPECT_EQ(canvas->TopViewId(), viewId);
        EXPECT_EQ(typed->text(), text);
        EXPECT_TRUE(wait->IsWaiting());
        EXPECT_FALSE(client->watch.SignedIn);
        EXPECT_EQ(client->watch.Started(), std::vector<std::wstring>{demo}) << "the start's only";
    }

    // The remembered account signs in, after the start's sign-in and nothing else; the views
    // close and the wait has ended.
    void ExpectTheRememberedAccountSignsIn(const std::vector<std::wstring>& signIns) {
        ASSERT_TRUE(client->RunUntil([&] { return client->watch.SignedIn.load(); }));
        ASSERT_FALSE(client->model.IsContextEmpty());
        EXPECT_EQ(client->model.GetUserContext()->GetUid(), demo);
        EXPECT_TRUE(client->RunUntil([&] { return canvas->OpenCount() == 0; }))
            << "the views close";
        EXPECT_FALSE(wait->IsWaiting());
        EXPECT_EQ(client->watch.Started(), signIns);
    }

    lumivale::test::Service service{WrongCa()};
    std::wstring demo;
    const QString unverified = QString::fromWCharArray(Logic::LogInUnverifiedText);
    std::unique_ptr<StartedClient> client;
    Client::CanvasView* canvas = nullptr;
    Client::ServiceWait* wait = nullptr;
    Client::LoginView* box = nullptr;
};

TEST_F(ClientIdentity, AMendedIdentitySignsTheRememberedAccountIn) {
    auto* guest = client->frame.findChild<Client::GuestLoginFailView*>();
    ASSERT_NE(guest, nullptr);
    EXPECT_TRUE(client->RunUntil([&] { return client->model.GetOwnSceneType() == ReasonScene; }))
        << "the scene gives the view's reason, not \"connect to the Internet\": "
        << client->model.GetOwnSceneType();

    // Escape: the guest stands in and fails alike; the error view says why.
    QTest::keyClick(box->Password(), Qt::Key_Escape);
    ASSERT_TRUE(client->RunUntil([&] {
        return guest->isVisible() && guest->MessageLabel()->text() == unverified &&
               guest->Retry()->isEnabled();
    }));
    EXPECT_EQ(client->model.GetOwnSceneType(), ReasonScene);
    EXPECT_TRUE(wait->IsWaiting()) << "the guest stood in for the remembered account";
    EXPECT_FALSE(canvas->IsUserAtWork()) << "the error view would not hold the sign-in";

    // Retry signs the remembered account in first; refused again, it is led back to Sign-In.
    const std::size_t before = client->watch.Started().size();
    QTest::mouseClick(guest->Retry(), Qt::LeftButton);
    ASSERT_TRUE(client->RunUntil([&] { return client->watch.Started().size() > before; }));
    EXPECT_EQ(client->watch.Started()[before], demo);
    ASSERT_TRUE(client->RunUntil([&] {
        return canvas->TopViewId() == Client::LoginView::ViewId && box->Password()->isEnabled();
    }));
    EXPECT_TRUE(client->RunUntil([&] { return wait->IsWaiting(); }));
    for (const auto& request : service.requests()) {
        // The update check's manifest comes over plain HTTP, from the download address.
        EXPECT_NE(request.scheme, "https") << request.path << ": nothing reached the service";
    }
    const auto* navigation = client->frame.findChild<Client::NavigationPanelView*>();
    ASSERT_NE(navigation, nullptr);
    EXPECT_TRUE(client->frame.GetTray()->Tip().contains(QStringLiteral("identity")))
        << client->frame.GetTray()->Tip().toStdString();
    EXPECT_FALSE(client->watch.SignedIn);

    // The certificate verifies again: the remembered account signs in, no click needed. One
    // sign-in for each step: the start's, the guest's for Escape, Retry's and the recovery.
    service.set_cert(CertChoice::trusted);
    ExpectTheRememberedAccountSignsIn({demo, Logic::GetGuestLogin(), demo, demo});
    EXPECT_TRUE(client->model.IsConnected());
    EXPECT_FALSE(client->model.IsUnverified());
    EXPECT_FALSE(navigation->IsOffline());
    EXPECT_TRUE(navigation->Reason().text().isEmpty() || navigation->Reason().isHidden());
    EXPECT_FALSE(TipSaysIdentity()) << client->frame.GetTray()->Tip().toStdString();
    EXPECT_EQ(client->model.GetOwnSceneType(), 0) << "the account's scene";
}

TEST_F(ClientIdentity, ARegistrationTypedInStaysOpenAndTheRememberedAccountSignsInOnceItCloses) {
    QTest::mouseClick(box->ButtonById(Client::LoginView::NewAccountButton), Qt::LeftButton);
    auto* registration =
        dynamic_cast<Client::RegisterView*>(canvas->GetViewById(Client::RegisterView::ViewId));
    ASSERT_NE(registration, nullptr);
    ASSERT_TRUE(
        client->RunUntil([&] { return canvas->TopViewId() == Client::RegisterView::ViewId; }));
    // A password typed (nothing the view asks the service about).
    lumivale::test::TypeInto(registration->Password(), QStringLiteral("new secret"));
    MendAndExpectTheViewKept(Client::RegisterView::ViewId, registration->Password());

    // Closed without registering: the sign-in view under it is as it was offered, and the
    // remembered account signs in at the close (no tick comes in the test's time).
    wait->SetPollMs(600000);
    QTest::mouseClick(registration->ButtonById(Client::RegisterView::CloseButton), Qt::LeftButton);
    ExpectTheRememberedAccountSignsIn({demo, demo});
}

TEST_F(ClientIdentity, TheSignInViewTypedInStaysOpenUntilItIsAsOffered) {
    // Another address typed.
    lumivale::test::TypeInto(box->Email(), QStringLiteral("someone.else@example.org"));
    MendAndExpectTheViewKept(Client::LoginView::ViewId, box->Email());
    // The offered address again, with a password typed.
    lumivale::test::TypeInto(box->Email(), QString::fromStdWString(demo));
    lumivale::test::TypeInto(box->Password(), QStringLiteral("typed secret"));
    MendAndExpectTheViewKept(Client::LoginView::ViewId, box->Password());

    // The password erased: the view is as it was offered, and the next ask signs in.
    box->Password()->selectAll();
    QTest::keyClick(box->Password(), Qt::Key_Backspace);
    ExpectTheRememberedAccountSignsIn({demo, demo});
}

// The service back while a password is typed in the sign-in view, the view closed without a
// sign-in of its own (Escape, or Close): the remembered account signs in, at the close (no tick
// comes in the test's time), and the guest does not stand in for it.
class ClientIdentityClosed : public ClientIdentity, public ::testing::WithParamInterface<bool> {};

TEST_P(ClientIdentityClosed, TheSignInViewClosedOnceTheServiceIsBackSignsTheRememberedAccountIn) {
    lumivale::test::TypeInto(box->Password(), QStringLiteral("typed secret"));
    MendAndExpectTheViewKept(Client::LoginView::ViewId, box->Password());
    wait->SetPollMs(600000);
    if (GetParam()) {
        QTest::keyClick(box->Password(), Qt::Key_Escape);
    } else {
        QTest::mouseClick(box->ButtonById(Client::LoginView::CloseButton), Qt::LeftButton);
    }
    ExpectTheRememberedAccountSignsIn({demo, demo});
}

INSTANTIATE_TEST_SUITE_P(EscapeOrClose, ClientIdentityClosed, ::testing::Bool());

}  // namespace
