// The whole client started while the service's identity cannot be verified (its certificate is
// of an unrelated CA), as a user meets it: the sign-in view and the scene behind it give the one
// reason, Escape lets the guest stand in, which fails alike, and the "Lumivale Error" view's Retry
// tries the remembered account first; nothing reaches the service meanwhile. Once the certificate
// verifies again the client, asking by itself, signs the remembered account in: the views close
// and the bar's badge, the tray tip and the scene no longer give the reason.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <string>
#include <vector>

#include "client/canvas_view.h"
#include "client/main_frame.h"
#include "client/model.h"
#include "client/tray.h"
#include "client/views/guest_login_fail_view.h"
#include "client/views/login_view.h"
#include "client/views/navigation_panel_view.h"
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

TEST(ClientIdentity, AMendedIdentitySignsTheRememberedAccountIn) {
    lumivale::test::EnsureApplication();
    lumivale::test::Service::Config config;
    config.cert = CertChoice::wrong_ca;
    lumivale::test::Service service(config);
    const std::wstring demo = lumivale::test::ServeDemoAsRecent(service);
    ASSERT_FALSE(demo.empty());
    const QString unverified = QString::fromWCharArray(Logic::LogInUnverifiedText);

    StartedClient client;
    Client::ServiceWait& wait = client.frame.GetServiceWait();
    // Asked often, so that the test does not wait the interval a user does.
    wait.SetPollMs(100);
    client.Start();
    auto* canvas = client.frame.GetCanvas();
    auto* box = dynamic_cast<Client::LoginView*>(canvas->GetViewById(Client::LoginView::ViewId));
    auto* guest = client.frame.findChild<Client::GuestLoginFailView*>();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(guest, nullptr);

    ASSERT_TRUE(client.RunUntil([&] {
        return canvas->TopViewId() == Client::LoginView::ViewId &&
               box->MessageLabel()->text() == unverified && box->Password()->isEnabled();
    })) << "the remembered account's sign-in is refused for the identity";
    EXPECT_EQ(box->Email()->text(), QString::fromStdWString(demo));
    EXPECT_TRUE(client.RunUntil([&] { return client.model.GetOwnSceneType() == ReasonScene; }))
        << "the scene gives the view's reason, not \"connect to the Internet\": "
        << client.model.GetOwnSceneType();
    EXPECT_TRUE(wait.IsWaiting());

    // Escape: the guest stands in and fails alike; the error view says why.
    QTest::keyClick(box->Password(), Qt::Key_Escape);
    ASSERT_TRUE(client.RunUntil([&] {
        return guest->isVisible() && guest->MessageLabel()->text() == unverified &&
               guest->Retry()->isEnabled();
    }));
    EXPECT_EQ(client.model.GetOwnSceneType(), ReasonScene);
    EXPECT_TRUE(wait.IsWaiting()) << "the guest stood in for the remembered account";

    // Retry signs the remembered account in first; refused again, it is led back to Sign-In.
    const std::size_t before = client.watch.Started().size();
    QTest::mouseClick(guest->Retry(), Qt::LeftButton);
    ASSERT_TRUE(client.RunUntil([&] { return client.watch.Started().size() > before; }));
    EXPECT_EQ(client.watch.Started()[before], demo);
    ASSERT_TRUE(client.RunUntil([&] {
        return canvas->TopViewId() == Client::LoginView::ViewId && box->Password()->isEnabled();
    }));
    EXPECT_TRUE(client.RunUntil([&] { return wait.IsWaiting(); }));
    for (const auto& request : service.requests()) {
        // The update check's manifest comes over plain HTTP, from the download address.
        EXPECT_NE(request.scheme, "https") << request.path << ": nothing reached the service";
    }
    const auto* navigation = client.frame.findChild<Client::NavigationPanelView*>();
    ASSERT_NE(navigation, nullptr);
    EXPECT_TRUE(client.frame.GetTray()->Tip().contains(QStringLiteral("identity")))
        << client.frame.GetTray()->Tip().toStdString();
    EXPECT_FALSE(client.watch.SignedIn);

    // The certificate verifies again: the remembered account signs in, no click needed.
    service.set_cert(CertChoice::trusted);
    ASSERT_TRUE(client.RunUntil([&] { return client.watch.SignedIn.load(); }));
    ASSERT_FALSE(client.model.IsContextEmpty());
    EXPECT_EQ(client.model.GetUserContext()->GetUid(), demo);
    EXPECT_TRUE(client.RunUntil([&] { return canvas->OpenCount() == 0; })) << "the views close";
    EXPECT_TRUE(client.model.IsConnected());
    EXPECT_FALSE(client.model.IsUnverified());
    EXPECT_FALSE(navigation->IsOffline());
    EXPECT_TRUE(navigation->Reason().text().isEmpty() || navigation->Reason().isHidden());
    EXPECT_FALSE(client.frame.GetTray()->Tip().contains(QStringLiteral("identity")))
        << client.frame.GetTray()->Tip().toStdString();
    EXPECT_EQ(client.model.GetOwnSceneType(), 0) << "the account's scene";
    EXPECT_FALSE(wait.IsWaiting());
    // One sign-in for each step: the start's, the guest's for Escape, Retry's and the recovery.
    const std::vector<std::wstring> signIns = {demo, Logic::GetGuestLogin(), demo, demo};
    EXPECT_EQ(client.watch.Started(), signIns);
}

}  // namespace
