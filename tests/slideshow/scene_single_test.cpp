// The single-photo scene, the still scenes and CreateScene.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "logic/account/context/connection_text.h"
#include "logic/slideshow/scene_message.h"
#include "logic/slideshow/scene_single.h"
#include "logic/slideshow/slide.h"
#include "tests/slideshow/scene_fixture.h"

namespace {

using namespace testsupport;
using namespace lumivale_test;
using Logic::SceneSinglePhoto;
namespace Event = Logic::Event;

// Plays the provider's part for a single-photo scene: a frame or a navigation makes the scene ask
// for a photo, the test takes that request and answers it with success or failure, then looks at
// the current slide and the counted events. The fixture builds a new scene for each test once the
// base is set up. The last test does without the fixture and checks which scene each type number
// gives.
class SingleTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        scene = std::make_shared<SceneSinglePhoto>(provider, Logic::SlideImages{});
    }
    std::shared_ptr<SceneSinglePhoto> scene;
};

TEST_F(SingleTest, ShowsTheCurrentItemAndNextWhilePendingAsksForTheNewOne) {
    Frame(*scene);
    const auto first = provider->TakeRequest();
    ASSERT_EQ(first, Item(0));
    // Next while the first answer is pending: the new current item is asked for at once.
    EXPECT_TRUE(scene->Next());
    EXPECT_EQ(provider->TakeRequest(), Item(1));
    scene->OnRecordStreamGetSucceeded(first);  // stale now
    EXPECT_EQ(scene->GetCurrentSlide(), nullptr);
    scene->OnRecordStreamGetSucceeded(Item(1));
    ASSERT_NE(scene->GetCurrentSlide(), nullptr);
    EXPECT_EQ(scene->GetCurrentSlide()->GetStreamId(), Item(1)->GetId());
    // One event for one Next: neither the first request nor its stale answer may add another.
    EXPECT_EQ(provider->Count<Event::NavigateNextSucceeded>(), 1U);
    // A scene with a slide asks for nothing by itself.
    Frame(*scene);
    EXPECT_EQ(provider->RequestCount(), 0U);
}

TEST_F(SingleTest, FailuresShowTheFallbackFromTheThirdOn) {
    for (int i = 0; i < 3; ++i) {
        // Each failure answers a request, so every round needs a frame of its own to make the
        // scene ask again.
        Frame(*scene);
        ASSERT_TRUE(Answer(*scene, false));
    }
    EXPECT_EQ(provider->Count<Event::NavigatePauseFailed>(), 3U);
    Frame(*scene);
    ASSERT_NE(scene->GetCurrentSlide(), nullptr);
    EXPECT_EQ(scene->GetCurrentSlide()->GetStreamId(), -1);
    // With the fallback shown (stream id -1) the count starts again from 0 and no request is left
    // waiting.
    EXPECT_EQ(scene->GetFailureCount(), 0);
    EXPECT_EQ(provider->RequestCount(), 0U);
}

TEST_F(SingleTest, LoadWithResetDropsTheSlideAndAsksAgain) {
    Frame(*scene);
    ASSERT_TRUE(Answer(*scene));
    ASSERT_NE(scene->GetCurrentSlide(), nullptr);
    EXPECT_TRUE(scene->Load(true));
    // The slide goes at once, before any answer to the new request.
    EXPECT_EQ(scene->GetCurrentSlide(), nullptr);
    // Taking the request from the provider does not answer it, so the scene still counts it as
    // pending and refuses the plain Load below.
    EXPECT_EQ(provider->TakeRequest(), Item(0));
    EXPECT_FALSE(scene->Load(false)) << "something is pending";
    Frame(*scene);
    EXPECT_EQ(provider->TakeRequest(), Item(0)) << "the next frame asks again";
}

TEST_F(SingleTest, WithoutProviderNothingMoves) {
    // An empty weak_ptr never locks, so the scene has no provider from the start: navigation and
    // loading return false, and Render must cope without one and leave nothing for the poster to
    // run.
    auto orphan = std::make_shared<SceneSinglePhoto>(std::weak_ptr<Logic::IRecordCacheProvider>(),
                                                     Logic::SlideImages{});
    EXPECT_FALSE(orphan->Next());
    EXPECT_FALSE(orphan->Previous());
    EXPECT_FALSE(orphan->Load(false));
    orphan->Render();
    EXPECT_EQ(poster.Run(), 0U);
}

TEST(CreateScene, TypesTextsAndImages) {
    const auto provider = std::make_shared<PlaylistProvider>();
    const std::weak_ptr<Logic::IRecordCacheProvider> weak = provider;
    // Numbers on either side of 1 to 6 give no scene.
    for (const int type : {0, 7, -1}) {
        EXPECT_EQ(Logic::CreateScene(type, weak, 164, 174, 0, 193), nullptr);
    }
    // Types 4 and 6 report 3, so GetType cannot tell these three message scenes apart; their texts
    // below do.
    for (const auto& [type, reported] : {std::pair{1, 1}, {2, 2}, {3, 3}, {4, 3}, {5, 5}, {6, 3}}) {
        const auto scene = Logic::CreateScene(type, weak, 164, 174, 0, 193);
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(scene->GetType(), reported);
        EXPECT_EQ(scene->GetName(), L"Scene");
    }
    const std::pair<int, std::wstring> texts[] = {
        {4,
         L"Please connect to the Internet and sign into Lumivale to view photos from friends "
         L"and family."},
        {3, L"To view your photos and those from friends, login and select My Lumivale."},
        {6, Logic::SessionUnverifiedText},
    };
    for (const auto& [type, text] : texts) {
        const auto message = std::dynamic_pointer_cast<Logic::SceneMessage>(
            Logic::CreateScene(type, weak, 164, 136, 135, 139));
        ASSERT_NE(message, nullptr) << type;
        EXPECT_EQ(message->GetText(), text) << type;
    }
}

}  // namespace
