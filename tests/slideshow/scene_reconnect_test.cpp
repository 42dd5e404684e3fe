// The photo scenes of a real account context when the connection comes back: the fallback page of a
// photo not fetched while it was down loses its line and the photo is asked for again, as the
// account context hears the connection reports.
#include <gtest/gtest.h>

#include "logic/account/context/connection_text.h"
#include "logic/account/context/user_context.h"
#include "logic/slideshow/scene_fade.h"
#include "logic/slideshow/scene_single.h"
#include "logic/slideshow/slide.h"
#include "logic/slideshow/slideshow_context.h"
#include "tests/slideshow/scene_fixture.h"
#include "tests/support/private_home.h"

namespace {

using namespace testsupport;
using namespace lumivale_test;

class ReconnectTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        lumivale_test::PrivateHome();
    }
    void TearDown() override {
        if (context) {
            provider->Unsubscribe(context.get());
        }
        provider->context.reset();
        SceneTest::TearDown();
    }
    // The account context current in the provider, which it tells of the connection, with its
    // scene of the type.
    std::shared_ptr<Logic::IScene> SceneOfType(int type) {
        if (context) {
            provider->Unsubscribe(context.get());
        }
        Logic::InstallSlideshow();
        context = std::make_shared<Logic::UserContext>(
            provider,
            std::make_shared<Logic::ConfigSection>(std::make_shared<Logic::User>(kMe, L"hash")));
        Logic::SetSlideshowFactory(nullptr);
        provider->context = context;
        provider->Subscribe(context.get());
        auto* holder = dynamic_cast<Logic::SlideshowContext*>(context->GetSlideshow());
        EXPECT_NE(holder, nullptr);
        holder->SetSceneType(provider, type, Logic::ClientSceneImages);
        while (provider->TakeRequest()) {
        }
        return holder->GetScene();
    }
    static std::shared_ptr<Logic::Slide> Shown(const Logic::IScene& scene) {
        if (const auto* fade = dynamic_cast<const Logic::SceneFadeInOut*>(&scene)) {
            return fade->GetCurrentSlide();
        }
        return dynamic_cast<const Logic::SceneSinglePhoto&>(scene).GetCurrentSlide();
    }
    // Three failed answers in a row, and a frame: the fallback page is on screen.
    std::shared_ptr<Logic::Slide> FailThrice(Logic::IScene& scene) {
        for (int i = 0; i < 3; ++i) {
            Frame(scene);
            EXPECT_TRUE(Answer(scene, false)) << i;
        }
        Frame(scene);
        while (provider->TakeRequest()) {
        }
        return Shown(scene);
    }
    std::shared_ptr<Logic::UserContext> context;
};

TEST_F(ReconnectTest, TheFallbackOfAPhotoNotFetchedGoesWhenTheConnectionReturns) {
    for (const int type : {1, 2}) {
        SCOPED_TRACE(type);
        const auto scene = SceneOfType(type);
        ASSERT_NE(scene, nullptr);
        ASSERT_EQ(scene->GetType(), type);
        provider->SetUnverified();
        const auto page = FailThrice(*scene);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->GetStreamId(), -1) << "the fallback page";
        EXPECT_EQ(page->GetNote(), Logic::PhotoUnverifiedNote);
        // Still down: the page and its line stay.
        provider->SetOffline();
        EXPECT_EQ(Shown(*scene), page);
        EXPECT_EQ(page->GetNote(), Logic::PhotoUnverifiedNote);

        // Back: the line goes at once, the page gives way and the photo is asked for again ...
        provider->SetOnline();
        EXPECT_TRUE(page->GetNote().empty());
        EXPECT_EQ(page->GetNoteLabel(), nullptr);
        EXPECT_EQ(Shown(*scene), nullptr);
        Frame(*scene);
        const auto asked = provider->TakeRequest();
        EXPECT_EQ(asked, Item(0));
        // ... and shown when it comes.
        if (asked) {
            scene->OnRecordStreamGetSucceeded(asked);
        }
        ASSERT_NE(Shown(*scene), nullptr);
        EXPECT_EQ(Shown(*scene)->GetStreamId(), Item(0)->GetId());
    }
}

// A photo not fetched while the connection was up keeps its page and line: the reports of a
// connection that stays up (each successful job makes one) ask for nothing again.
TEST_F(ReconnectTest, ReportsOfAConnectionThatStayedUpKeepThePage) {
    for (const int type : {1, 2}) {
        SCOPED_TRACE(type);
        const auto scene = SceneOfType(type);
        ASSERT_NE(scene, nullptr);
        provider->SetOnline();
        const auto page = FailThrice(*scene);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->GetStreamId(), -1);
        for (int i = 0; i < 2; ++i) {
            provider->SetOnline();
            EXPECT_EQ(Shown(*scene), page);
            EXPECT_EQ(page->GetNote(), Logic::PhotoNotFetchedNote);
        }
        Frame(*scene);
        const auto asked = provider->TakeRequest();
        EXPECT_NE(asked, Item(0)) << "the photo of the page is not asked for again";
    }
}

}  // namespace
