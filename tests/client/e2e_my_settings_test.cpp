// The settings panel's password change against the local service, for an account restored from
// its settings file (only the password hash is known): the right current password, a new one
// typed twice and Submit renew it at the service, the panel says so, and the new password signs
// the account in.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <atomic>
#include <cstdlib>

#include "client/model.h"
#include "client/views/my/error_panel.h"
#include "client/views/my/settings_panel.h"
#include "client_fixture.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/controller.h"
#include "logic/account/jobs/io_req_scheduler.h"
#include "logic/store/app_registry.h"
#include "logic/store/config_file.h"
#include "logic/store/user.h"
#include "tests/support/service_fixture.h"
#include "tests/support/waits.h"
#include "tools/service/credentials.h"

namespace {

using Client::MyLumivaleSettingsPanel;
using lumivale::test::PumpUntil;
using lumivale::test::TypeInto;

// The outcome of the sign-ins the service answered.
class SignIns : public Logic::IEventObserver {
public:
    using IEventObserver::OnEvent;
    void OnEvent(const Logic::Event::AccountLogInSucceeded&) override { ++succeeded; }
    void OnEvent(const Logic::Event::AccountLogInFailed&) override { ++failed; }
    std::atomic<int> succeeded{0};
    std::atomic<int> failed{0};
};

// Saves the panel's picture into $LUMIVALE_TEST_SHOTS, when set.
void Shoot(QWidget& panel, const char* name) {
    if (const char* shots = std::getenv("LUMIVALE_TEST_SHOTS")) {
        panel.grab().save(QString::fromUtf8(shots) + QStringLiteral("/settings-") +
                          QString::fromUtf8(name) + QStringLiteral(".png"));
    }
}

TEST(SettingsEndToEnd, ARestoredAccountRenewsItsPasswordAndSignsInWithTheNewOne) {
    lumivale::test::EnsureApplication();
    lumivale::test::Service service;
    service.export_environment();
    const std::wstring uid = L"renew@example.org";
    service.add_account("renew@example.org", "old-secret");
    Logic::ConfigSection(std::make_shared<Logic::User>(uid, L"old-secret")).Save();
    // The remembered account, restored from its settings file as a start restores it.
    Logic::AppRegistry::instance()->SetRecentUser(uid);
    Logic::AppRegistry::instance()->SaveRecentUser();
    const auto restored = Logic::ConfigSection::Load(uid);
    ASSERT_TRUE(restored && restored->User->GetPassword().empty());

    auto model = std::make_shared<Client::Model>();
    auto controller = std::make_shared<Logic::Controller>(model);
    model->SetUserContext(std::make_shared<Logic::UserContext>(model, restored));
    SignIns signIns;
    {
        MyLumivaleSettingsPanel panel(model, controller);
        model->Subscribe(&panel);
        model->Subscribe(&signIns);
        panel.resize(700, 560);
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, lumivale::test::kHangGuardMs));
        panel.LoadSettings();

        TypeInto(panel.Box(MyLumivaleSettingsPanel::CurrentBox), QStringLiteral("old-secret"));
        TypeInto(panel.Box(MyLumivaleSettingsPanel::NewBox), QStringLiteral("new-secret"));
        TypeInto(panel.Box(MyLumivaleSettingsPanel::RetypeBox), QStringLiteral("new-secret"));
        ASSERT_TRUE(panel.Submit()->isEnabled());
        Shoot(panel, "typed");
        QTest::mouseClick(panel.Submit(), Qt::LeftButton, {}, panel.Submit()->rect().center());
        ASSERT_TRUE(PumpUntil([&] {
            return panel.Strip()->Text() == QStringLiteral("Your password has been updated.");
        }));
        Shoot(panel, "updated");
        EXPECT_EQ(service.requests_to("/renewpassword").size(), 1u);
        const auto account = service.store().account("renew@example.org");
        ASSERT_TRUE(account);
        EXPECT_EQ(account->hash, lumivale::service::password_hash("new-secret"));
        const auto saved = Logic::ConfigSection::Load(uid);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->User->GetHash(), Logic::User(uid, L"new-secret").GetHash());
        EXPECT_TRUE(panel.Box(MyLumivaleSettingsPanel::CurrentBox)->text().isEmpty());

        // Signed out, the new password signs in.
        model->ResetUserContext();
        controller->AccountLogin(std::make_shared<Logic::UserContext>(
            model, std::make_shared<Logic::ConfigSection>(
                       std::make_shared<Logic::User>(uid, L"new-secret"))));
        ASSERT_TRUE(PumpUntil([&] { return signIns.succeeded + signIns.failed > 0; }));
        EXPECT_EQ(signIns.succeeded, 1);
        model->Unsubscribe(&panel);
        model->Unsubscribe(&signIns);
    }
    model->ResetUserContext();
    Logic::ShutdownJobThreads();
}

}  // namespace
