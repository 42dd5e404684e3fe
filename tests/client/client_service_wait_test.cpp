// The wait of a sign-in that failed for want of the service, over a recording controller: which
// failures start it (the start-up's account or the guest, with nobody signed in and the service
// not connected), one ask at a time until it is answered, and the "connected" report ending it
// with one sign-in of the remembered account; a sign-in started ends it too.
#include <gtest/gtest.h>

#include <QEvent>
#include <QLabel>
#include <QObject>

#include "client/model.h"
#include "client_fixture.h"
#include "host/service_wait.h"
#include "logic/account/context/user_context.h"
#include "logic/store/app_registry.h"
#include "logic/store/guest_account.h"
#include "logic/store/registry_names.h"
#include "overlay_fixture.h"

namespace {

using lumivale::test::PumpUntil;
using lumivale::test::RecordingController;

// Counts the timer events its object receives.
class Ticks : public QObject {
public:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        count += event->type() == QEvent::Timer ? 1 : 0;
        return false;
    }
    int count = 0;
};

class ServiceWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        lumivale::test::EnsureApplication();
        Logic::AppRegistry::instance()->CreateKey(Logic::Registry::ProgramKey);
        lumivale::test::SaveSettings(remembered, 5000);
        lumivale::test::Remember(remembered);
    }

    const std::wstring remembered = L"ann@example.org";
    std::shared_ptr<Client::Model> model = std::make_shared<Client::Model>();
    std::shared_ptr<RecordingController> controller = std::make_shared<RecordingController>(model);
    Client::ServiceWait wait{model, controller};
};

TEST_F(ServiceWaitTest, OnlyTheStartUpsFailureForWantOfTheServiceWaits) {
    struct Case {
        const char* name;
        bool connected;
        std::wstring login;
        bool waits;
    } cases[] = {
        {"the remembered account, identity not verified", false, remembered, true},
        {"the guest standing in", false, Logic::GetGuestLogin(), true},
        {"an account the user typed", false, L"bob@example.org", false},
        {"the service connected (a refused password)", true, remembered, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.connected) {
            model->SetOnline();
        } else {
            model->SetUnverified();
        }
        EXPECT_EQ(wait.OnSignInFailed(c.login), c.waits);
        EXPECT_EQ(wait.IsWaiting(), c.waits);
        // A sign-in started (the user's, or the one the wait queues) ends it.
        wait.Stop();
        EXPECT_FALSE(wait.IsWaiting());
    }
    EXPECT_EQ(controller->Count(L"IsAlive"), 0);
}

TEST_F(ServiceWaitTest, AsksOneAtATimeAndSignsTheRememberedAccountInOnceConnected) {
    model->SetUnverified();
    wait.SetPollMs(5);
    ASSERT_TRUE(wait.OnSignInFailed(remembered));
    Ticks ticks;
    wait.installEventFilter(&ticks);
    ASSERT_TRUE(PumpUntil([&] { return controller->Count(L"IsAlive") == 1; }));
    // Unanswered, the ask is not made again at the next ticks.
    const int asked = ticks.count;
    ASSERT_TRUE(PumpUntil([&] { return ticks.count >= asked + 5; }));
    EXPECT_EQ(controller->Count(L"IsAlive"), 1);
    // Answered "not yet": the next tick asks again.
    EXPECT_FALSE(wait.OnConnectionChanged(false));
    ASSERT_TRUE(PumpUntil([&] { return controller->Count(L"IsAlive") == 2; }));
    EXPECT_TRUE(wait.IsWaiting());

    // The service is there: the wait ends with one sign-in, of the remembered account.
    model->SetOnline();
    EXPECT_TRUE(wait.OnConnectionChanged(true));
    EXPECT_FALSE(wait.IsWaiting());
    ASSERT_TRUE(PumpUntil([&] { return controller->Count(L"AccountLogin") == 1; }));
    EXPECT_EQ(controller->LastLogin()->GetUid(), remembered);
    EXPECT_FALSE(wait.OnConnectionChanged(true)) << "not waiting any more";
    wait.removeEventFilter(&ticks);
}

}  // namespace
