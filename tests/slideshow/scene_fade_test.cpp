// The cross-fade scene with a manual clock and no window: alphas per frame, failures and the
// fallback, stale answers, navigation and stop during a fade.
#include <gtest/gtest.h>

#include "logic/account/context/connection_text.h"
#include "logic/slideshow/scene_fade.h"
#include "logic/slideshow/slide.h"
#include "tests/slideshow/scene_fixture.h"

namespace {

using namespace testsupport;
using namespace lumivale_test;
using Logic::SceneFadeInOut;
namespace Event = Logic::Event;

class FadeTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        scene = std::make_shared<SceneFadeInOut>(provider, Logic::SlideImages{});
    }
    // Frames until both slides are there (the current and the next one).
    void FillBothSlides() {
        Frame(*scene);
        ASSERT_TRUE(Answer(*scene));
        Frame(*scene);
        ASSERT_TRUE(Answer(*scene));
        ASSERT_EQ(scene->GetPhase(), SceneFadeInOut::Showing);
    }
    std::shared_ptr<SceneFadeInOut> scene;
};

TEST_F(FadeTest, FadesAfterTheDisplayTimeIn85FramesAndMovesOnOnce) {
    FillBothSlides();
    const auto outgoing = scene->GetCurrentSlide();
    const auto incoming = scene->GetNextSlide();
    EXPECT_EQ(outgoing->GetSlideAlpha(), 255);
    EXPECT_EQ(incoming->GetSlideAlpha(), 0);
    clock->Advance(20000);  // not beyond the display time yet
    Frame(*scene);
    EXPECT_EQ(scene->GetPhase(), SceneFadeInOut::Showing);
    clock->Advance(1);
    for (int frame = 1; frame < 85; ++frame) {
        Frame(*scene);
        ASSERT_EQ(scene->GetPhase(), SceneFadeInOut::Fading) << frame;
        ASSERT_EQ(incoming->GetSlideAlpha(), 3 * frame);
        ASSERT_EQ(outgoing->GetSlideAlpha(), 255 - 3 * frame);
    }
    EXPECT_EQ(provider->moves, 0);
    Frame(*scene);  // the 85th: swapped, the playlist moved on
    EXPECT_EQ(scene->GetCurrentSlide(), incoming);
    EXPECT_EQ(incoming->GetSlideAlpha(), 255);
    EXPECT_EQ(scene->GetNextSlide(), nullptr);
    EXPECT_EQ(provider->moves, 1);
    // The next display time counts from the end of the fade.
    Frame(*scene);
    ASSERT_TRUE(Answer(*scene));
    clock->Advance(20000);
    Frame(*scene);
    EXPECT_EQ(scene->GetPhase(), SceneFadeInOut::Showing);
    EXPECT_EQ(provider->Count<Event::NavigatePauseSucceeded>(), 3U);
}

TEST_F(FadeTest, NeverFadesWhenTheDisplayTimeIsNever) {
    auto settings =
        std::make_shared<Logic::ConfigSection>(std::make_shared<Logic::User>(kMe, L"hash"));
    settings->Delay = 0xFFFFFFFFu;
    provider->context = std::make_shared<Logic::UserContext>(provider, settings);
    FillBothSlides();
    for (int i = 0; i < 10; ++i) {
        clock->Advance(0x7FFFFFFFu);
        Frame(*scene);
        EXPECT_EQ(scene->GetPhase(), SceneFadeInOut::Showing);
    }
    provider->context.reset();
}

TEST_F(FadeTest, ThirdFailureInARowShowsTheFallbackAndASuccessResetsTheCount) {
    Frame(*scene);
    ASSERT_TRUE(Answer(*scene, false));
    Frame(*scene);
    ASSERT_TRUE(Answer(*scene, false));
    Frame(*scene);
    ASSERT_TRUE(Answer(*scene, true));
    EXPECT_EQ(scene->GetFailureCount(), 0);
    for (int i = 0; i < 3; ++i) {
        Frame(*scene);
        ASSERT_TRUE(Answer(*scene, false));
    }
    EXPECT_EQ(scene->GetFailureCount(), 0);
    ASSERT_NE(scene->GetNextSlide(), nullptr);
    EXPECT_EQ(scene->GetNextSlide()->GetStreamId(), -1) << "the fallback page";
    EXPECT_EQ(provider->Count<Event::NavigatePauseFailed>(), 5U);
}

// The fallback page says why under its sign: the service's identity when that is why the photos
// are not fetched, else that the photo could not be fetched.
TEST_F(FadeTest, TheFallbackPageSaysWhyUnderItsSign) {
    for (const bool unverified : {false, true}) {
        SCOPED_TRACE(unverified);
        scene = std::make_shared<SceneFadeInOut>(provider, Logic::SlideImages{});
        while (provider->TakeRequest()) {
        }
        if (unverified) {
            provider->SetUnverified();
        } else {
            provider->SetOnline();
        }
        for (int i = 0; i < 3; ++i) {
            Frame(*scene);
            ASSERT_TRUE(Answer(*scene, false));
        }
        const auto fallback = scene->GetCurrentSlide();  // nothing was shown before it
        ASSERT_NE(fallback, nullptr);
        EXPECT_EQ(fallback->GetStreamId(), -1) << "the fallback page";
        EXPECT_EQ(fallback->GetNote(),
                  unverified ? Logic::PhotoUnverifiedNote : Logic::PhotoNotFetchedNote);
    }
}

TEST_F(FadeTest, AnAnswerAfterNextIsStaleAndTheNewItemIsAskedFor) {
    Frame(*scene);
    const auto stale = provider->TakeRequest();
    ASSERT_EQ(stale, Item(0));
    EXPECT_TRUE(scene->Next());
    scene->OnRecordStreamGetSucceeded(stale);
    EXPECT_EQ(scene->GetCurrentSlide(), nullptr);
    EXPECT_EQ(provider->Count<Event::NavigateNextSucceeded>(), 0U);
    Frame(*scene);
    EXPECT_EQ(provider->TakeRequest(), Item(1));
}

TEST_F(FadeTest, NextKeepsTheShownSlideUntilTheNewOneArrives) {
    FillBothSlides();
    const auto shown = scene->GetCurrentSlide();
    EXPECT_TRUE(scene->Next());
    EXPECT_EQ(provider->moves, 1);
    // The shown slide is drawn as the inherited renderable until the answer.
    Frame(*scene);
    EXPECT_EQ(scene->GetCurrentSlide(), nullptr);
    ASSERT_TRUE(Answer(*scene));
    EXPECT_NE(scene->GetCurrentSlide(), shown);
    EXPECT_EQ(provider->Count<Event::NavigateNextSucceeded>(), 1U);
}

TEST_F(FadeTest, StopMovesThePlaylistOnlyDuringAFade) {
    FillBothSlides();
    EXPECT_TRUE(scene->Stop());
    EXPECT_EQ(provider->moves, 0);
    clock->Advance(20001);
    Frame(*scene);
    ASSERT_EQ(scene->GetPhase(), SceneFadeInOut::Fading);
    EXPECT_TRUE(scene->Stop());
    EXPECT_EQ(provider->moves, 1);
    EXPECT_TRUE(scene->IsStopped());
}

TEST_F(FadeTest, RequestsOfAFrameArePostedNotMadeUnderTheFrame) {
    scene->Render();
    EXPECT_EQ(provider->Count<Event::RecordStreamGetPending>(), 0U);
    EXPECT_EQ(provider->RequestCount(), 0U);
    EXPECT_EQ(poster.Run(), 1U);
    EXPECT_EQ(provider->Count<Event::RecordStreamGetPending>(), 1U);
    // One request at a time: frames while it is pending ask for nothing.
    Frame(*scene);
    Frame(*scene);
    EXPECT_EQ(provider->RequestCount(), 1U);
}

TEST_F(FadeTest, AnAnsweredFileThatIsNotThereIsAskedForOnceMore) {
    Frame(*scene);
    std::filesystem::remove(core::to_path(Item(0)->GetLocalLink()));
    ASSERT_TRUE(Answer(*scene));
    EXPECT_EQ(scene->GetCurrentSlide(), nullptr);
    EXPECT_EQ(provider->RequestCount(), 1U) << "asked once more";
    ASSERT_TRUE(Answer(*scene));
    EXPECT_EQ(provider->RequestCount(), 0U);
    EXPECT_EQ(scene->GetFailureCount(), 1);
    EXPECT_EQ(provider->Count<Event::NavigatePauseFailed>(), 1U);
}

}  // namespace
