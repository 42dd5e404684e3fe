// The wait of a sign-in that failed for want of the service, over a recording controller: which
// failures start it (the start-up's account or the guest, with nobody signed in and the service
// not connected), one ask at a time until it is answered or a minute's ticks went by, and the
// "connected" report ending it with one sign-in of the remembered account; a sign-in started ends
// it too. While the owner's hold says the user works in a view, the service's return signs nobody
// in; the next tick or view closed that finds the hold gone does.
#include <gtest/gtest.h>

#include <QEvent>
#include <QLabel>
#include <QObject>
#include <vector>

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
using lumivale::test::TimerTicks;

// The ticks at which the probe's reading changed: the reading noted before each tick.
std::vector<int> ChangeTicks(const std::vector<int>& before) {
    std::vector<int> ticks;
    for (std::size_t i = 1; i < before.size(); ++i) {
        if (before[i] != before[i - 1]) {
            ticks.push_back(static_cast<int>(i - 1));
        }
    }
    return ticks;
}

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
    TimerTicks ticks([&] { return controller->Count(L"IsAlive"); });
    wait.installEventFilter(&ticks);
    // Unanswered, the ask is made again only a minute's ticks later, beside the first.
    ASSERT_TRUE(PumpUntil([&] { return controller->Count(L"IsAlive") == 2; }));
    const int afterSecond = ticks.count;
    ASSERT_TRUE(PumpUntil([&] { return ticks.count > afterSecond; }));
    const std::vector<int> asked = ChangeTicks(ticks.before);
    ASSERT_EQ(asked.size(), 2U);
    EXPECT_EQ(asked[0], 0) << "the first tick asks";
    EXPECT_EQ(asked[1] - asked[0], Client::ServiceWait::UnansweredTicks);
    EXPECT_EQ(Client::ServiceWait::UnansweredTicks * Client::ServiceWait::PollMs, 60000);
    // Answered "not yet": the next tick asks again.
    EXPECT_FALSE(wait.OnConnectionChanged(false));
    const int answered = ticks.count;
    ASSERT_TRUE(PumpUntil([&] { return controller->Count(L"IsAlive") == 3; }));
    EXPECT_EQ(ticks.count, answered + 1);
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

TEST_F(ServiceWaitTest, AViewTheUserWorksInHoldsTheSignInUntilItIsDone) {
    // The hold ends at a view closed (the ticks too slow to come), or at a tick.
    struct Case {
        const char* name;
        int pollMs;
        bool viewCloses;
    } cases[] = {{"a view closed", 600000, true}, {"the next tick", 5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto caseModel = std::make_shared<Client::Model>();
        auto recorder = std::make_shared<RecordingController>(caseModel);
        Client::ServiceWait held{caseModel, recorder};
        bool working = true;
        held.HoldWhile([&] { return working; });
        held.SetPollMs(5);
        caseModel->SetUnverified();
        ASSERT_TRUE(held.OnSignInFailed(remembered));
        TimerTicks ticks;
        held.installEventFilter(&ticks);

        // The service is there while the user works: nobody signs in, and nothing is asked.
        caseModel->SetOnline();
        EXPECT_FALSE(held.OnConnectionChanged(true));
        EXPECT_TRUE(held.IsWaiting());
        held.OnViewClosed();
        ASSERT_TRUE(PumpUntil([&] { return ticks.count >= 3; }));
        EXPECT_EQ(recorder->Count(L"AccountLogin"), 0);
        EXPECT_EQ(recorder->Count(L"IsAlive"), 0);
        EXPECT_TRUE(held.IsWaiting());

        // Done with the view: the remembered account signs in, once.
        held.SetPollMs(c.pollMs);
        working = false;
        if (c.viewCloses) {
            held.OnViewClosed();
        }
        ASSERT_TRUE(PumpUntil([&] { return recorder->Count(L"AccountLogin") == 1; }));
        EXPECT_EQ(recorder->LastLogin()->GetUid(), remembered);
        EXPECT_FALSE(held.IsWaiting()) << "the sign-in ended the wait";
        held.removeEventFilter(&ticks);
    }
}

}  // namespace
