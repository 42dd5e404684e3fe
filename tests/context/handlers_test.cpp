// What the account context does with the events it observes: pop-ups for notification lists and
// failures (silent in the background), a renewed password stored, and an authorisation that
// makes a friend authorised.
#include <gtest/gtest.h>

#include <functional>

#include "logic/store/app_registry.h"
#include "logic/store/config_file.h"
#include "tests/context/context_world.h"

namespace {

using lumivale_test::MakeAccountContext;

// A service per test: the refresh an authorisation queues goes to it.
class HandlerTest : public lumivale_test::ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        provider->SetUserContext(context);
    }

    // Gathers the text of each WindowNotifyMessageOpen event the provider holds, so a test
    // compares whole vectors: an extra, missing or reordered pop-up fails it, and an empty vector
    // means silence.
    std::vector<std::wstring> Messages() const {
        std::vector<std::wstring> texts;
        for (const auto& event : provider->Events<Logic::Event::WindowNotifyMessageOpen>()) {
            texts.push_back(event.GetMessage());
        }
        return texts;
    }

    // Declared before the context because members are initialised in declaration order and the
    // context's initialiser takes this provider.
    std::shared_ptr<lumivale::test::RecordingProvider> provider =
        lumivale::test::RecordingProvider::Create();
    std::shared_ptr<Logic::UserContext> context =
        MakeAccountContext(provider, "alice@example.org", "secret");
};

TEST_F(HandlerTest, NotificationListsAndFailuresShowAPopUpUnlessInTheBackground) {
    struct Case {
        std::function<void()> raise;
        std::vector<std::wstring> messages;
    };
    const std::wstring none = L"No new messages.";
    const std::wstring trouble = Logic::ServiceTroubleText;
    const std::vector<std::shared_ptr<Interop::Event>> empty;
    // The flag passed to FireWithFlag marks a background call: the same empty EventGetNewSucceeded
    // gives no pop-up with true and one "No new messages." with false. The lambdas capture by
    // reference, so the empty list must outlive the loop that calls them.
    const Case cases[] = {
        {[&] { provider->FireWithFlag(Logic::Event::EventGetNewSucceeded(empty), true); }, {}},
        {[&] { provider->FireWithFlag(Logic::Event::EventGetNewSucceeded(empty), false); }, {none}},
        {[&] { provider->FireWithFlag(Logic::Event::EventGetAllSucceeded(empty), false); }, {none}},
        {[&] { provider->FireWithFlag(Logic::Event::EventGetNewFailed(), true); }, {}},
        {[&] { provider->FireWithFlag(Logic::Event::EventGetAllFailed(), false); }, {trouble}},
        {[&] { provider->Fire(Logic::Event::EventDeleteFailed(L"e1")); }, {trouble}},
    };
    for (const Case& entry : cases) {
        // Without this, pop-ups from earlier rows would still be in Messages() and every row after
        // the first that shows one would fail.
        provider->ClearRecords();
        entry.raise();
        EXPECT_EQ(Messages(), entry.messages);
    }
}

TEST_F(HandlerTest, ARenewedPasswordIsStoredOnlyWhenTheServiceRenewedIt) {
    // The remembered account: its settings file keeps its credential.
    Logic::AppRegistry::instance()->SetRecentUser(L"alice@example.org");
    Logic::AppRegistry::instance()->SaveRecentUser();
    // The token is the yardstick for both events: it must stay the same after the one fired with
    // false and differ after the one fired with true.
    const std::wstring before = context->GetAuthorizationToken();
    provider->Fire(
        Logic::Event::AccountPasswordRenewSucceeded(L"alice@example.org", L"new", false));
    EXPECT_EQ(context->GetAuthorizationToken(), before);
    provider->Fire(Logic::Event::AccountPasswordRenewSucceeded(L"alice@example.org", L"new", true));
    EXPECT_EQ(context->GetPassword(), L"new");
    EXPECT_NE(context->GetAuthorizationToken(), before);
    const auto saved = Logic::ConfigSection::Load(L"alice@example.org");
    // An assertion that ends the test here, since the next line dereferences the loaded section.
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->User->GetToken(), context->GetAuthorizationToken());
}

TEST_F(HandlerTest, AnAuthorisationMakesTheFriendAuthorisedOnce) {
    Logic::Friend bob(L"bob@example.org", 2);
    context->SaveFriends({bob});
    Interop::Event authorised;
    authorised.SetEid(L"e7");
    authorised.SetUid(L"bob@example.org");
    authorised.SetType(L"YouWereAuthorized");
    context->AddNotifyEvent(Logic::NotifyEvent(authorised));
    // The same event again, with the same id e7: the friend update and the notification must both
    // still count one, not two.
    context->AddNotifyEvent(Logic::NotifyEvent(authorised));
    EXPECT_EQ(context->GetFriends()->Find(L"bob@example.org").Status, 1);
    // Nothing clears the records in this test, so a FriendUpdateSucceeded recorded during
    // SaveFriends would also break this count.
    EXPECT_EQ(provider->Count<Logic::Event::FriendUpdateSucceeded>(), 1u);
    EXPECT_EQ(context->GetNotifications()->GetCount(), 1u);
}

}  // namespace
