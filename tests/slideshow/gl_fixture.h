#pragma once
// What the slideshow's GL tests share: the application under the virtual X server (skipped
// without a display), colour channels of a read-back pixel, and the fixture that draws slides and
// scenes into an off-screen target of a chosen size and reads each frame back; an account context
// whose slideshow plays chosen records, with its photo scene (OwnerScene).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include "engine/graphics/picture.h"
#include "engine/graphics/qt/offscreen_target.h"
#include "engine/graphics/scene_manager.h"
#include "logic/account/context/user_context.h"
#include "logic/slideshow/playlist_model.h"
#include "logic/slideshow/scene_fade.h"
#include "logic/slideshow/scene_single.h"
#include "logic/slideshow/slide.h"
#include "logic/slideshow/slide_manager.h"
#include "logic/slideshow/slideshow_context.h"
#include "tests/slideshow/scene_fixture.h"
#include "tests/support/render_until_loaded.h"

namespace gl_test {

using namespace testsupport;
using namespace lumivale_test;
namespace Render = Engine::Graphics::Render;

inline bool StartApplication() {
    static const bool started = [] {
        setenv("QT_QPA_PLATFORM", "xcb", 0);
        setenv("LP_NUM_THREADS", "2", 0);
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') {
            return false;
        }
        static int argc = 1;
        static char name[] = "test_slideshow_gl";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);  // lives until the process ends
        return true;
    }();
    return started;
}

inline int Red(std::uint32_t argb) {
    return static_cast<int>((argb >> 16) & 0xFF);
}
inline int Green(std::uint32_t argb) {
    return static_cast<int>((argb >> 8) & 0xFF);
}
inline int Blue(std::uint32_t argb) {
    return static_cast<int>(argb & 0xFF);
}

// Pixels of a frame that are not black.
inline int Lit(const Render::FrameImage& frame) {
    return static_cast<int>(
        std::count_if(frame.Pixels.begin(), frame.Pixels.end(),
                      [](std::uint32_t pixel) { return (pixel & 0xFFFFFFu) != 0; }));
}

// Pixels of the middle half of a frame (the photo, without the captions below it) that each of
// two colour tests picks.
inline std::pair<int, int> CountMiddle(const Render::FrameImage& frame,
                                       const std::function<bool(std::uint32_t)>& first,
                                       const std::function<bool(std::uint32_t)>& second) {
    std::pair<int, int> counts{0, 0};
    for (int y = frame.Height / 4; y < frame.Height * 3 / 4; ++y) {
        for (int x = 0; x < frame.Width; ++x) {
            const std::uint32_t pixel = frame.At(x, y);
            counts.first += first(pixel) ? 1 : 0;
            counts.second += second(pixel) ? 1 : 0;
        }
    }
    return counts;
}
inline bool IsRed(std::uint32_t pixel) {
    return Red(pixel) > 150 && Blue(pixel) < 100;
}
inline bool IsBlue(std::uint32_t pixel) {
    return Blue(pixel) > 150 && Red(pixel) < 100;
}
// Pixels of the red photo and of the blue one in the middle half of a frame.
inline std::pair<int, int> RedAndBlue(const Render::FrameImage& frame) {
    return CountMiddle(frame, IsRed, IsBlue);
}

class GLSlideTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        if (!StartApplication()) {
            GTEST_SKIP() << "No X display: the GL tests run under xvfb-run (scripts/test.sh).";
        }
    }
    void TearDown() override {
        Render::SceneManager::instance()->RemoveRenderable(L"Slide");
        Render::SceneManager::instance()->RemoveRenderable(L"Scene");
        Render::RenderCenter::instance()->ReleaseWindow();
        target.reset();
        SceneTest::TearDown();
    }
    void Open(int width, int height) {
        target = std::make_shared<Render::OffscreenTarget>(width, height);
        Render::RenderCenter::instance()->AssignWindow(target);
        // Running, as the host's renderer is once its window shows.
        Render::RenderCenter::instance()->GetRenderer()->Resume();
    }
    Render::FrameImage Frame() {
        Render::RenderCenter::instance()->GetRenderer()->Render();
        Render::FrameImage frame;
        EXPECT_TRUE(target->ReadPixels(frame));
        return frame;
    }
    // A slide of a white photo on a view of that width.
    std::shared_ptr<Logic::Slide> WhiteSlide(int width) {
        Open(width, 120);
        QImage white(1000, 800, QImage::Format_RGB32);
        white.fill(0xFFFFFFFFu);
        const auto stream = Item(0);
        EXPECT_TRUE(white.save(QString::fromStdWString(stream->GetLocalLink()), "JPG"));
        auto slide = std::make_shared<Logic::Slide>(stream, true, 164, 174, 0, 193);
        EXPECT_NE(slide->GetPicture(), nullptr);
        EXPECT_TRUE(slide->GetPicture()->WaitDecoded(lumivale::test::kHangGuardMs));
        Render::SceneManager::instance()->AddRenderable(slide);
        return slide;
    }

    // The first two items as a red photo and a blue one.
    std::vector<std::shared_ptr<Logic::Record>> WriteRedAndBlue() {
        WritePhoto(0, 0xFFF04020u);
        WritePhoto(1, 0xFF2040F0u);
        return {records[0], records[1]};
    }
    // Writes a photo of one colour into the item's file.
    void WritePhoto(int item, std::uint32_t argb) {
        QImage photo(400, 300, QImage::Format_RGB32);
        photo.fill(argb);
        ASSERT_TRUE(photo.save(QString::fromStdWString(Item(item)->GetLocalLink()), "JPG"));
    }
    void WriteNoise(int item) {
        std::ofstream file(core::to_path(Item(item)->GetLocalLink()), std::ios::binary);
        for (int i = 0; i < 4096; ++i) {
            file.put(static_cast<char>((i * 7919 + 13) % 251));
        }
    }
    // Answers the pending request and waits until the answered slide's picture is decoded.
    template <class SceneType>
    void AnswerDecoded(SceneType& scene,
                       std::shared_ptr<Logic::Slide> (SceneType::*slide)() const) {
        ASSERT_TRUE(Answer(scene));
        const auto answered = (scene.*slide)();
        ASSERT_NE(answered, nullptr);
        ASSERT_NE(answered->GetPicture(), nullptr);
        ASSERT_TRUE(answered->GetPicture()->WaitDecoded(lumivale::test::kHangGuardMs));
    }
    // A fade scene on screen with its first and its next slide answered and decoded.
    void StartFade(std::shared_ptr<Logic::SceneFadeInOut>& scene) {
        scene = std::make_shared<Logic::SceneFadeInOut>(provider, Logic::SlideImages{});
        Render::SceneManager::instance()->AddRenderable(scene);
        Frame();
        poster.Run();
        AnswerDecoded(*scene, &Logic::SceneFadeInOut::GetCurrentSlide);
        Frame();
        poster.Run();
        AnswerDecoded(*scene, &Logic::SceneFadeInOut::GetNextSlide);
    }

    std::shared_ptr<Render::OffscreenTarget> target;
};

// A provider whose slideshow plays the playlist of its account context, as the programs' do.
class ContextProvider : public PlaylistProvider {
public:
    std::shared_ptr<Logic::RecordStream> GetCurrentRecordStream() override {
        return context->GetCurrentStream();
    }
    std::shared_ptr<Logic::RecordStream> GetNextRecordStream() override {
        return context->PeekNextStream();
    }
};

// An account context of its own whose slideshow plays `records`, and the photo scene of a type
// (1 slideshow, 2 single photo) over it, as the programs build them.
struct OwnerScene {
    explicit OwnerScene(std::shared_ptr<PlaylistProvider>& provider)
        : own(std::make_shared<ContextProvider>()) {
        provider = own;
        Logic::InstallSlideshow();
        own->context = std::make_shared<Logic::UserContext>(
            own, std::make_shared<Logic::ConfigSection>(std::make_shared<Logic::User>(kMe, L"h")));
        Logic::SetSlideshowFactory(nullptr);
        holder = dynamic_cast<Logic::SlideshowContext*>(own->context->GetSlideshow());
    }
    std::shared_ptr<Logic::IScene> Start(int type) {
        scene = Logic::CreateScene(type, own, 164, 174, 0, 193);
        Render::SceneManager::instance()->AddRenderable(scene);
        return scene;
    }
    // The holder's own scene of a type over the `listed` photos, the one the account context
    // tells of a removal (the slideshow scene once the context plays); null when the context does
    // not play.
    std::shared_ptr<Logic::IScene> StartHeld(
        int type, const std::vector<std::shared_ptr<Logic::Record>>& listed) {
        Held()->GetPlaylist()->GetModel()->SetFilter(std::make_shared<ListFilter>(L"", listed));
        if (type == 1 && !own->context->Play()) {
            return nullptr;
        }
        scene = holder->GetScene();
        Render::SceneManager::instance()->AddRenderable(scene);
        return scene;
    }
    // The account context's slideshow holder, to remove records through.
    Logic::SlideshowContext* Held() const {
        return dynamic_cast<Logic::SlideshowContext*>(own->context->GetSlideshow());
    }
    std::shared_ptr<Logic::Slide> ShownSlide() const {
        if (const auto fade = std::dynamic_pointer_cast<Logic::SceneFadeInOut>(scene)) {
            return fade->GetCurrentSlide();
        }
        return std::dynamic_pointer_cast<Logic::SceneSinglePhoto>(scene)->GetCurrentSlide();
    }
    void Finish() {
        Render::SceneManager::instance()->RemoveRenderable(L"Scene");
        Render::RenderCenter::instance()->ReleaseWindow();
        own->context.reset();
    }

    std::shared_ptr<ContextProvider> own;
    const Logic::SlideshowContext* holder = nullptr;
    std::shared_ptr<Logic::IScene> scene;
};

}  // namespace gl_test
