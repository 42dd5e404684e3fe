// The slideshow holder inside a real account context, and scene swaps racing frames.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/graphics/scene_manager.h"
#include "logic/account/context/user_context.h"
#include "logic/slideshow/playlist_view.h"
#include "logic/slideshow/scene_fade.h"
#include "logic/slideshow/scene_single.h"
#include "logic/slideshow/slide.h"
#include "logic/slideshow/slideshow_context.h"
#include "tests/slideshow/scene_fixture.h"

namespace {

using namespace testsupport;
using namespace lumivale_test;
using Logic::SlideshowContext;

// Tests SlideshowContext, which ties a playlist to the scene that shows it, first inside a
// UserContext and then on its own. SceneTest supplies the provider, four friend photos with local
// files, the manual clock and the poster. A scene's requests pass from a rendered frame through
// the poster to the provider's queue, and a test answers them by calling the scene back. The last
// test does this while a second thread swaps and steers the scenes.
class SlideshowHolderTest : public SceneTest {
protected:
    std::shared_ptr<Logic::UserContext> MakeContext() {
        auto settings =
            std::make_shared<Logic::ConfigSection>(std::make_shared<Logic::User>(kMe, L"hash"));
        return std::make_shared<Logic::UserContext>(provider, settings);
    }
};

TEST_F(SlideshowHolderTest, TheAccountContextSwitchesBetweenItsTwoScenes) {
    // Has to come before MakeContext, as the context gets its slideshow through the installed
    // factory.
    Logic::InstallSlideshow();
    const auto context = MakeContext();
    // The factory is global, so it is cleared once the context exists and does not carry over into
    // other tests.
    Logic::SetSlideshowFactory(nullptr);
    auto* holder = dynamic_cast<SlideshowContext*>(context->GetSlideshow());
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->GetOwnerUid(), kMe);
    const auto single = holder->GetScene();
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->GetType(), 2);
    holder->SetSceneType(provider, 2, Logic::ClientSceneImages);
    EXPECT_EQ(holder->GetScene(), single) << "the same type is built once";
    // Play and Stop on the account context also choose the scene: type 1 while playing, type 2
    // when stopped.
    EXPECT_TRUE(context->Play());
    EXPECT_EQ(holder->GetScene()->GetType(), 1);
    EXPECT_TRUE(holder->IsPlaying());
    EXPECT_TRUE(context->Stop());
    EXPECT_EQ(holder->GetScene()->GetType(), 2);
    // Records reach the playlist; the own one is told from the others.
    holder->AddRecord(records[0]);
    EXPECT_TRUE(holder->Current()->IsEmpty()) << "no filter yet";
    holder->GetPlaylist()->GetModel()->SetFilter(std::make_shared<ListFilter>(L"", records));
    // Order 0 follows the model, so the current slide is item 0.
    holder->SetPlaylistOrder(0);
    EXPECT_EQ(holder->Current(), holder->GetPlaylist()->GetModel()->GetItem(0));
    holder->SetPlaylistOrder(1);
    EXPECT_EQ(holder->GetPlaylist()->GetView()->GetPhotoFrequency(), 1)
        << "the frequency the ordered view recorded";
    // Order and frequency are set separately, and changing one must keep the other although the
    // view may be a different object afterwards.
    holder->SetPhotoFrequency(2);
    EXPECT_EQ(holder->GetPlaylist()->GetView()->GetPlaylistOrder(), 1);
    EXPECT_EQ(holder->GetPlaylist()->GetView()->GetPhotoFrequency(), 2);
}

TEST_F(SlideshowHolderTest, WithoutProviderNoSceneIsBuilt) {
    SlideshowContext holder(nullptr, 0, 1);
    // An empty weak pointer stands for a provider that is gone. The scene stays null, yet Current
    // still returns a stream that can be asked whether it is empty.
    holder.SetSceneType(std::weak_ptr<Logic::IRecordCacheProvider>(), 1, Logic::ClientSceneImages);
    EXPECT_EQ(holder.GetScene(), nullptr);
    EXPECT_FALSE(holder.Next());
    EXPECT_TRUE(holder.GetOwnerUid().empty());
    EXPECT_TRUE(holder.Current()->IsEmpty());
}

// Photos that leave together (a list read again, a poll): the scene hears of each of them, so the
// photo on screen goes also when it is not the first of the batch, and the next is asked for.
TEST_F(SlideshowHolderTest, EveryPhotoOfABatchRemovalLeavesTheScene) {
    SlideshowContext holder(nullptr, 0, 1);
    holder.GetPlaylist()->GetModel()->SetFilter(std::make_shared<ListFilter>(L"", records));
    holder.SetSceneType(provider, 2, Logic::ClientSceneImages);
    const auto scene = holder.GetScene();
    ASSERT_NE(scene, nullptr);
    // Reads the slide anew on each call, since it may be null or replaced after any frame or
    // answer.
    const auto shown = [&] {
        return dynamic_cast<const Logic::SceneSinglePhoto&>(*scene).GetCurrentSlide();
    };
    // Each round renders, runs the posted calls and answers one request; ten rounds cap the wait
    // if the photo never appears.
    for (int frame = 0; frame < 10 && !(shown() && shown()->Shows(*records[0])); ++frame) {
        scene->Render();
        poster.Run();
        if (const auto stream = provider->TakeRequest()) {
            scene->OnRecordStreamGetSucceeded(stream);
        }
    }
    ASSERT_TRUE(shown() && shown()->Shows(*records[0])) << "the first photo on screen";
    // Drops leftover requests, so the count at the end can only come from the removal.
    while (provider->TakeRequest()) {
    }

    // The photo on screen is second in the batch, so a scene told only of the first removal would
    // keep showing it.
    holder.RemoveRecords({records[2], records[0]});
    scene->Render();
    poster.Run();
    EXPECT_FALSE(shown() && shown()->Shows(*records[0])) << "the photo on screen went";
    EXPECT_GT(provider->RequestCount(), 0U) << "the photo to show now is asked for";
}

// Frames on this thread while another swaps the scene and navigates, as the job thread does.
TEST_F(SlideshowHolderTest, SceneSwapsAndNavigationRaceFrames) {
    auto manager = std::make_shared<Engine::Graphics::Render::SceneManager>();
    SlideshowContext holder(nullptr, 1, 1, 11u);
    holder.GetPlaylist()->GetModel()->SetFilter(std::make_shared<ListFilter>(L"", records));
    const std::weak_ptr<Logic::IRecordCacheProvider> weak = provider;
    // The callback holds scene by reference, so it may only run before ReplaceRenderable returns.
    auto show = [&](int type) {
        holder.SetSceneType(weak, type, Logic::ClientSceneImages);
        const auto scene = holder.GetScene();
        manager->ReplaceRenderable(L"Scene", scene, [&](const auto& old) { scene->Inherit(old); });
    };
    // A scene must be in place before the thread starts, because the frame loop uses GetScene
    // without a null check.
    show(2);
    std::atomic<bool> done{false};
    std::thread jobs([&] {
        for (int i = 0; !done.load(); ++i) {
            if (i % 7 == 0) {
                // Seven is odd, so the swaps alternate: i = 0 shows type 1, i = 7 type 2, i = 14
                // type 1 again.
                show(i % 2 + 1);
            }
            if (const auto scene = holder.GetScene()) {
                // Two steps forward for each one back, so the playlist drifts on and also revisits
                // slides.
                i % 3 == 0 ? scene->Previous() : scene->Next();
                if (i % 5 == 0) {
                    scene->Stop();
                    scene->Load(i % 2 == 0);
                }
            }
            std::this_thread::yield();
        }
    });
    for (int frame = 0; frame < 1000; ++frame) {
        manager->RenderAll();
        poster.Run();
        if (const auto stream = provider->TakeRequest()) {
            // The scene may have been swapped since the request was made, so answers also reach a
            // scene that did not ask for them.
            const auto scene = holder.GetScene();
            frame % 4 == 0 ? scene->OnRecordStreamGetFailed(stream)
                           : scene->OnRecordStreamGetSucceeded(stream);
        }
        // A thousand frames of 500 add up to 500000, far beyond the 20000 display time the fade
        // tests wait for.
        clock->Advance(500);
    }
    done = true;
    // The thread uses locals by reference, so it has to end before they go, and before the manager
    // is stopped.
    jobs.join();
    manager->Stop();
    // Shows that the frames really asked for photos; beyond that, the test is that both threads
    // get through.
    EXPECT_GT(provider->Count<Logic::Event::RecordStreamGetPending>(), 0U);
}

}  // namespace
