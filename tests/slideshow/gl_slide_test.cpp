// Slides and scenes drawn by the real renderer under the virtual X server: the fallback picture
// centred, captions by view width, the pan and zoom across a resize of the view, the first photo
// of a scene on screen, a fade that waits for its incoming picture, an owner without photos said
// in words, a filter change that keeps the photo until the new one, a photo file that cannot be
// decoded, and the still scenes that need frames only until they are shown or changed.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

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
#include "tests/support/waits.h"

// The font configuration library keeps its one-time caches until the process ends.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}

namespace {

using namespace testsupport;
using namespace lumivale_test;
namespace Render = Engine::Graphics::Render;

bool StartApplication() {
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

int Red(std::uint32_t argb) {
    return static_cast<int>((argb >> 16) & 0xFF);
}
int Green(std::uint32_t argb) {
    return static_cast<int>((argb >> 8) & 0xFF);
}
int Blue(std::uint32_t argb) {
    return static_cast<int>(argb & 0xFF);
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

TEST_F(GLSlideTest, FallbackIsCentredAndCroppedInASmallView) {
    Open(152, 112);
    const auto slide = Logic::SlideManager::instance()->CreateFallbackSlide(193);
    ASSERT_NE(slide->GetResourceLabel(), nullptr);
    Render::SceneManager::instance()->AddRenderable(slide);
    Frame();
    const auto frame = Frame();
    // The 216 x 164 sign's centre falls on the view's centre (76, 56): its white bar reaches 45
    // pixels either side, the red disc 65; above and below the bar is red.
    for (const int dx : {0, -40, 40}) {
        EXPECT_GT(Blue(frame.At(76 + dx, 56)), 200) << dx;
    }
    for (const auto& [x, y] :
         {std::pair{76 - 55, 56}, {76 + 55, 56}, {76, 56 - 25}, {76, 56 + 25}}) {
        EXPECT_GT(Red(frame.At(x, y)), 150) << x << "," << y;
        EXPECT_LT(Blue(frame.At(x, y)), 80) << x << "," << y;
    }
}

TEST_F(GLSlideTest, CaptionsNeedAViewOf200Pixels) {
    LogCapture log;
    for (const auto& [width, captions] : {std::pair{199, false}, {200, true}}) {
        const auto slide = WhiteSlide(width);
        EXPECT_EQ(slide->ShowsCaptions(), captions) << width;
        Render::FrameImage frame;
        EXPECT_TRUE(lumivale::test::RenderUntilLoaded(*slide->GetPicture(), [&] { Frame(); }));
        frame = Frame();
        // The description bar darkens the white photo across the bottom (rows height-57 ..
        // height-5).
        const auto pixel = frame.At(4, 120 - 15);
        EXPECT_EQ(Red(pixel) < 160, captions) << width << ": " << std::hex << pixel;
        EXPECT_GT(Green(frame.At(4, 20)), 200) << "the photo fills the view";
        Render::SceneManager::instance()->RemoveRenderable(L"Slide");
        Render::RenderCenter::instance()->ReleaseWindow();
    }
    EXPECT_TRUE(log.HasLine(2, L"DoLoadRenderable, Cannot to get the 'rotation' attribute."));
}

TEST_F(GLSlideTest, APanAndZoomFollowsAResizeOfTheView) {
    // A photo of the view's shape, filling it: the pan and zoom keeps it over the whole view from
    // its start to its end (1.1 or 1.5 times the filling size), at any size the view takes.
    Open(640, 480);
    QImage photo(1600, 1200, QImage::Format_RGB32);
    photo.fill(0xFF3080E0u);
    const auto stream = Item(0);
    ASSERT_TRUE(photo.save(QString::fromStdWString(stream->GetLocalLink()), "JPG"));
    const auto slide = std::make_shared<Logic::Slide>(stream, true, 0, 0, 0, 193);
    slide->SetTransition(2, 20000);
    Render::SceneManager::instance()->AddRenderable(slide);
    auto showPicture = [&] {
        const auto picture = slide->GetPicture();
        EXPECT_NE(picture, nullptr);
        EXPECT_TRUE(picture && lumivale::test::RenderUntilLoaded(*picture, [&] { Frame(); }));
        return picture;
    };
    showPicture();
    clock->Advance(5000);  // a part of the motion has run at the old size
    Frame();

    target->Resize(160, 120);
    Frame();  // the renderer sees the new size; the slide loads its picture again
    const auto picture = showPicture();
    ASSERT_NE(picture, nullptr);
    const auto layout = picture->GetLayout();
    EXPECT_EQ(layout->TargetWidth, 160.0f);
    clock->Advance(60000);  // past the end of the motion
    const auto frame = Frame();
    const float end = layout->Current().Width;
    const float base = layout->BaseWidth;
    EXPECT_TRUE(std::abs(end - 1.1f * base) < 1.0f || std::abs(end - 1.5f * base) < 1.0f)
        << end << " of " << base;
    for (int y = 2; y < 120; y += 8) {
        for (int x = 2; x < 160; x += 8) {
            ASSERT_GT(Blue(frame.At(x, y)), 150) << x << "," << y << " is not covered";
        }
    }
}

TEST_F(GLSlideTest, TheFirstPhotoOfASceneReachesTheScreen) {
    Open(320, 240);
    QImage photo(400, 300, QImage::Format_RGB32);
    photo.fill(0xFF3080E0u);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(photo.save(QString::fromStdWString(Item(i)->GetLocalLink()), "JPG"));
    }
    const auto scene = std::make_shared<Logic::SceneSinglePhoto>(provider, Logic::SlideImages{});
    Render::SceneManager::instance()->AddRenderable(scene);
    std::uint32_t centre = 0;
    for (int frame = 0; frame < 200 && (centre & 0xFFFFFFu) == 0; ++frame) {
        centre = Frame().At(160, 120);
        poster.Run();
        if (Answer(*scene)) {
            const auto slide = scene->GetCurrentSlide();
            ASSERT_NE(slide, nullptr);
            ASSERT_TRUE(slide->GetPicture()->WaitDecoded(lumivale::test::kHangGuardMs));
        }
    }
    EXPECT_GT(Blue(centre), 150) << std::hex << centre;
    EXPECT_LT(Red(centre), 100) << std::hex << centre;
    // After a device reset the slide drops its pictures; the next frames build them again.
    Render::SceneManager::instance()->ResetAll();
    ASSERT_EQ(scene->GetCurrentSlide()->GetPicture(), nullptr);
    Frame();
    const auto picture = scene->GetCurrentSlide()->GetPicture();
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(picture->WaitDecoded(lumivale::test::kHangGuardMs));
    centre = 0;
    for (int frame = 0; frame < 50 && Blue(centre) < 150; ++frame) {
        centre = Frame().At(160, 120);
    }
    EXPECT_GT(Blue(centre), 150) << std::hex << centre;
}

// The display time over, the fade still waits while the incoming picture is not in its texture:
// the outgoing photo stays whole on screen; the 85 frames of the fade start with the frame that
// has the picture.
TEST_F(GLSlideTest, AFadeStartsOnlyWhenTheIncomingPictureIsLoaded) {
    Open(320, 240);
    WritePhoto(0, 0xFF3080E0u);
    WritePhoto(1, 0xFFE03030u);
    std::shared_ptr<Logic::SceneFadeInOut> scene;
    ASSERT_NO_FATAL_FAILURE(StartFade(scene));
    ASSERT_EQ(scene->GetPhase(), Logic::SceneFadeInOut::Showing);
    const auto incoming = scene->GetNextSlide();
    // A hidden picture is never uploaded, so it stays not loaded for as long as it is hidden.
    incoming->SetVisible(false);
    clock->Advance(20001);
    for (int frame = 0; frame < 5; ++frame) {
        const auto image = Frame();
        ASSERT_FALSE(incoming->GetPicture()->IsLoaded());
        ASSERT_EQ(scene->GetPhase(), Logic::SceneFadeInOut::Showing) << frame;
        EXPECT_EQ(incoming->GetSlideAlpha(), 0);
        EXPECT_GT(Blue(image.At(160, 120)), 150) << "the outgoing photo, whole";
    }
    incoming->SetVisible(true);
    for (int frame = 1; frame < 85; ++frame) {
        Frame();
        ASSERT_TRUE(incoming->GetPicture()->IsLoaded());
        ASSERT_EQ(scene->GetPhase(), Logic::SceneFadeInOut::Fading) << frame;
        ASSERT_EQ(incoming->GetSlideAlpha(), 3 * frame);
    }
    EXPECT_EQ(provider->moves, 0);
    Frame();
    EXPECT_EQ(scene->GetCurrentSlide(), incoming);
    EXPECT_EQ(provider->moves, 1);
}

// A paused renderer still draws when the window is repainted (an overlay composed over the
// canvas): such a frame shows the incoming slide alone, never the two halves of a fade, and no
// fade starts while paused; once resumed, the show goes on with the next photo.
TEST_F(GLSlideTest, APauseDuringAFadeShowsOneSlide) {
    Open(320, 240);
    WritePhoto(0, 0xFF2040F0u);  // blue
    WritePhoto(1, 0xFFF03020u);  // red
    WritePhoto(2, 0xFF20D040u);  // green
    std::shared_ptr<Logic::SceneFadeInOut> scene;
    ASSERT_NO_FATAL_FAILURE(StartFade(scene));
    const auto incoming = scene->GetNextSlide();
    ASSERT_TRUE(lumivale::test::RenderUntilLoaded(*incoming->GetPicture(), [&] { Frame(); }));
    clock->Advance(20001);
    std::uint32_t centre = 0;
    for (int frame = 0; frame < 40; ++frame) {
        centre = Frame().At(160, 120);
    }
    ASSERT_EQ(scene->GetPhase(), Logic::SceneFadeInOut::Fading);
    ASSERT_GT(Red(centre), 60) << std::hex << centre << ": half way, both photos show";
    ASSERT_GT(Blue(centre), 60) << std::hex << centre;

    auto& renderer = *Render::RenderCenter::instance()->GetRenderer();
    renderer.Pause();
    centre = Frame().At(160, 120);
    EXPECT_GT(Red(centre), 200) << std::hex << centre << ": the incoming photo alone";
    EXPECT_LT(Blue(centre), 70) << std::hex << centre;
    EXPECT_EQ(scene->GetCurrentSlide(), incoming);
    EXPECT_EQ(incoming->GetSlideAlpha(), 255);
    EXPECT_EQ(scene->GetPhase(), Logic::SceneFadeInOut::Waiting);
    EXPECT_EQ(provider->moves, 1) << "the playlist follows the slide on screen";

    // Still paused: the next photo arrives and its display time passes, yet nothing fades.
    poster.Run();
    AnswerDecoded(*scene, &Logic::SceneFadeInOut::GetNextSlide);
    const auto following = scene->GetNextSlide();
    clock->Advance(20001);
    for (int frame = 0; frame < 10; ++frame) {
        centre = Frame().At(160, 120);
        ASSERT_EQ(scene->GetPhase(), Logic::SceneFadeInOut::Showing) << frame;
        ASSERT_GT(Red(centre), 200) << std::hex << centre;
        ASSERT_LT(Green(centre), 90) << std::hex << centre;
    }

    renderer.Resume();
    ASSERT_TRUE(lumivale::test::RenderUntilLoaded(*following->GetPicture(), [&] { Frame(); }));
    for (int frame = 0; frame < 100 && scene->GetCurrentSlide() != following; ++frame) {
        Frame();
    }
    EXPECT_EQ(scene->GetCurrentSlide(), following) << "resumed, the show fades on";
    EXPECT_EQ(provider->moves, 2);
    centre = Frame().At(160, 120);
    EXPECT_GT(Green(centre), 150) << std::hex << centre;
    EXPECT_LT(Red(centre), 90) << std::hex << centre;
}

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

// Pixels of the photo's blue, and of white text, in the middle half of a frame (the captions are
// below it).
std::pair<int, int> BlueAndWhite(const Render::FrameImage& frame) {
    int blue = 0;
    int white = 0;
    for (int y = frame.Height / 4; y < frame.Height * 3 / 4; ++y) {
        for (int x = 0; x < frame.Width; ++x) {
            const std::uint32_t pixel = frame.At(x, y);
            blue += Blue(pixel) > 150 && Red(pixel) < 100 ? 1 : 0;
            white += Red(pixel) > 200 && Green(pixel) > 200 && Blue(pixel) > 200 ? 1 : 0;
        }
    }
    return {blue, white};
}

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

// A filter of one owner that selects no photo: both photo scenes say so in words instead of a
// black view (or the photo of the selection before); back on all photos, the photo returns.
TEST_F(GLSlideTest, AnOwnerWithoutPhotosIsSaidInWords) {
    for (int item = 0; item < 4; ++item) {
        WritePhoto(item, 0xFF2040F0u);
    }
    for (const int type : {1, 2}) {
        SCOPED_TRACE(type == 1 ? "slideshow scene" : "single-photo scene");
        Open(640, 480);
        OwnerScene play(provider);
        const auto* holder = play.holder;
        ASSERT_NE(holder, nullptr);
        const auto model = holder->GetPlaylist()->GetModel();
        model->SetFilter(std::make_shared<ListFilter>(L"", records));
        const auto scene = play.Start(type);
        const auto shownSlide = [&] { return play.ShownSlide(); };
        const auto showsPhoto = [&] {
            for (int frame = 0; frame < 100; ++frame) {
                const auto [blue, white] = BlueAndWhite(Frame());
                if (blue > 1000) {
                    return true;
                }
                poster.Run();
                Answer(*scene);
                // The answered photo is decoded off this thread; the next frame uploads it.
                if (const auto slide = shownSlide(); slide && slide->GetPicture()) {
                    slide->GetPicture()->WaitDecoded(lumivale::test::kHangGuardMs);
                }
            }
            return false;
        };
        ASSERT_TRUE(showsPhoto());

        // As the model changes a filter: the playlist's, then the scene restarts and loads.
        model->SetFilter(std::make_shared<ListFilter>(L"nobody@example.com", records));
        scene->Restart();
        scene->Load(false);
        EXPECT_EQ(holder->GetPlaylist()->GetEmptyNotice(),
                  L"There are no photos from nobody@example.com to show.");
        std::pair<int, int> seen;
        for (int frame = 0; frame < 3; ++frame) {
            seen = BlueAndWhite(Frame());
            poster.Run();
        }
        EXPECT_EQ(seen.first, 0) << "the photo of the selection before is gone";
        EXPECT_GT(seen.second, 50) << "the reason is written";

        model->RestorePreviousFilter();
        scene->Restart();
        scene->Load(false);
        EXPECT_TRUE(holder->GetPlaylist()->GetEmptyNotice().empty());
        EXPECT_TRUE(showsPhoto()) << "back on all photos";
        EXPECT_EQ(BlueAndWhite(Frame()).second, 0) << "the words are gone";

        play.Finish();
    }
}

// A filter change to an owner with one photo: the photo on screen stays until that owner's photo
// arrives (a frame drawn between the change and the answer shows it, no black, no words), and
// the words "There are no photos from ..." never come, in either photo scene, while the one
// photo shows and the slideshow goes round it.
TEST_F(GLSlideTest, AFilterChangeKeepsThePhotoUntilTheOwnersOneArrives) {
    for (int item = 0; item < 4; ++item) {
        WritePhoto(item, 0xFF2040F0u);
    }
    const std::wstring solo = L"solo@example.com";
    auto all = records;
    // A name of its own: photo files are named after the last part of the photo's id.
    const auto single = MakePhoto(solo, L"/" + solo + L"/9");
    single->SetFolder(core::utf8_to_wide((root_ / "store").string()));
    const std::wstring redFile =
        single->GetStream(Logic::RecordStreamType::Original)->GetLocalLink();
    std::filesystem::create_directories(core::to_path(redFile).parent_path());
    QImage red(400, 300, QImage::Format_RGB32);
    red.fill(0xFFF04020u);
    ASSERT_TRUE(red.save(QString::fromStdWString(redFile), "JPG"));
    all.push_back(single);
    const auto redPixels = [](const Render::FrameImage& frame) {
        int count = 0;
        for (int y = frame.Height / 4; y < frame.Height * 3 / 4; ++y) {
            for (int x = 0; x < frame.Width; ++x) {
                const std::uint32_t pixel = frame.At(x, y);
                count += Red(pixel) > 150 && Blue(pixel) < 100 ? 1 : 0;
            }
        }
        return count;
    };
    for (const int type : {1, 2}) {
        SCOPED_TRACE(type == 1 ? "slideshow scene" : "single-photo scene");
        Open(640, 480);
        OwnerScene play(provider);
        const auto* holder = play.holder;
        ASSERT_NE(holder, nullptr);
        const auto model = holder->GetPlaylist()->GetModel();
        // The friend's (blue) photos first, then the other owner's one (red).
        model->SetFilter(std::make_shared<ListFilter>(L"", records));
        const auto scene = play.Start(type);
        const auto shownSlide = [&] { return play.ShownSlide(); };
        // Frames until the condition holds; no frame on the way may show words.
        const auto drawUntil = [&](const std::function<bool(const Render::FrameImage&)>& done) {
            for (int frame = 0; frame < 400; ++frame) {
                const Render::FrameImage image = Frame();
                EXPECT_TRUE(holder->GetPlaylist()->GetEmptyNotice().empty());
                EXPECT_EQ(BlueAndWhite(image).second, 0) << "no words, frame " << frame;
                if (done(image)) {
                    return true;
                }
                poster.Run();
                Answer(*scene);
                if (const auto slide = shownSlide(); slide && slide->GetPicture()) {
                    slide->GetPicture()->WaitDecoded(30000);
                }
            }
            return false;
        };
        ASSERT_TRUE(
            drawUntil([](const Render::FrameImage& f) { return BlueAndWhite(f).first > 1000; }));

        // As the model changes a filter: the playlist's, then the scene restarts and loads.
        model->SetFilter(std::make_shared<ListFilter>(solo, all));
        scene->Restart();
        scene->Load(false);
        EXPECT_TRUE(holder->GetPlaylist()->GetEmptyNotice().empty()) << "one photo to show";
        const Render::FrameImage between = Frame();
        EXPECT_GT(BlueAndWhite(between).first, 1000) << "the photo before stays";
        EXPECT_EQ(BlueAndWhite(between).second, 0) << "no words";
        EXPECT_EQ(redPixels(between), 0) << "the owner's photo is not answered yet";
        poster.Run();

        ASSERT_TRUE(drawUntil([&](const Render::FrameImage& f) {
            return redPixels(f) > 1000 && BlueAndWhite(f).first == 0;
        })) << "the owner's one photo";
        // The slideshow goes round its one photo: past the display time, still no words.
        clock->Advance(60000);
        for (int frame = 0; frame < 10; ++frame) {
            const Render::FrameImage image = Frame();
            EXPECT_GT(redPixels(image), 1000) << frame;
            EXPECT_EQ(BlueAndWhite(image).second, 0) << frame;
            poster.Run();
            Answer(*scene);
        }

        play.Finish();
    }
}

// A cached file of random bytes is logged with its name, removed and fetched once more; the
// fetched file is shown when it decodes, and when it does not either, the fallback picture
// takes the photo's place at once (never a captioned black slide).
TEST_F(GLSlideTest, AnUndecodableFileIsFetchedOnceMoreThenSkipped) {
    for (const bool secondDecodes : {true, false}) {
        SCOPED_TRACE(secondDecodes ? "the second fetch decodes" : "the second fetch does not");
        Open(320, 240);
        LogCapture log;
        WriteNoise(0);
        const std::wstring file = Item(0)->GetLocalLink();
        const auto scene =
            std::make_shared<Logic::SceneSinglePhoto>(provider, Logic::SlideImages{});
        Render::SceneManager::instance()->AddRenderable(scene);
        Frame();
        poster.Run();
        ASSERT_TRUE(Answer(*scene));
        EXPECT_FALSE(std::filesystem::exists(core::to_path(file))) << "dropped";
        EXPECT_TRUE(
            log.Contains(L"the photo file cannot be decoded, it is dropped and fetched "
                         L"again: '" +
                         file + L"'"))
            << log.Text();
        EXPECT_EQ(provider->RequestCount(), 1U) << "fetched again";
        EXPECT_EQ(scene->GetCurrentSlide(), nullptr);

        // What the second fetch brings.
        if (secondDecodes) {
            WritePhoto(0, 0xFF3080E0u);
        } else {
            WriteNoise(0);
        }
        ASSERT_TRUE(Answer(*scene));
        Frame();
        const auto shown = scene->GetCurrentSlide();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->GetStreamId() == -1, !secondDecodes) << "the fallback picture";
        EXPECT_EQ(provider->Count<Logic::Event::NavigatePauseFailed>(), secondDecodes ? 0U : 1U);
        EXPECT_EQ(std::filesystem::exists(core::to_path(file)), secondDecodes);
        EXPECT_EQ(log.Contains(L"the photo file cannot be decoded again, the photo is skipped"),
                  !secondDecodes);
        EXPECT_EQ(provider->RequestCount(), 0U) << "no retry storm";
        Render::SceneManager::instance()->RemoveRenderable(L"Scene");
        Render::RenderCenter::instance()->ReleaseWindow();
        provider->ClearRecords();
    }
}

// Pixels that are not black.
int Lit(const Render::FrameImage& frame) {
    return static_cast<int>(
        std::count_if(frame.Pixels.begin(), frame.Pixels.end(),
                      [](std::uint32_t pixel) { return (pixel & 0xFFFFFFu) != 0; }));
}

// The screensaver's still scenes need frames until what they show is on screen; the renderer
// then says it is still until something changes: an exposed view asks for a frame, the scene is
// hidden or shown, the view changes size, or the scene goes. A slideshow is never still.
TEST_F(GLSlideTest, StillScenesNeedFramesOnlyUntilShownOrChanged) {
    Open(640, 480);
    const auto renderer = Render::RenderCenter::instance()->GetRenderer();
    auto& scenes = *Render::SceneManager::instance();
    // Draws frames until the renderer is still (at most 10); their number, and the last one.
    const auto untilStill = [&](Render::FrameImage& last) {
        int frames = 0;
        for (; !renderer->IsStill() && frames < 10; ++frames) {
            last = Frame();
        }
        return frames;
    };
    struct Row {
        int type;
        unsigned image;
    };
    for (const Row row : {Row{4, 135}, Row{3, 135}, Row{5, 138}}) {
        SCOPED_TRACE(row.type);
        const auto scene = Logic::CreateScene(row.type, {}, 164, 136, row.image, 139);
        scenes.ReplaceRenderable(L"Scene", scene);
        EXPECT_FALSE(renderer->IsStill()) << "a new scene";
        Render::FrameImage shown;
        EXPECT_LE(untilStill(shown), 3);
        ASSERT_TRUE(renderer->IsStill());
        const int lit = Lit(shown);
        EXPECT_GT(lit, 5000) << "still only once the picture is on screen";
        EXPECT_EQ(Lit(Frame()), lit) << "a frame drawn now shows the same";
        EXPECT_TRUE(renderer->IsStill());

        renderer->RequestFrame();
        EXPECT_FALSE(renderer->IsStill()) << "an exposed view";
        EXPECT_EQ(untilStill(shown), 1);
        EXPECT_EQ(Lit(shown), lit);

        scene->SetVisible(false);
        EXPECT_FALSE(renderer->IsStill()) << "hidden";
        EXPECT_EQ(untilStill(shown), 1);
        EXPECT_EQ(Lit(shown), 0);
        scene->SetVisible(true);
        EXPECT_FALSE(renderer->IsStill()) << "shown again";
        untilStill(shown);
        EXPECT_EQ(Lit(shown), lit);

        target->Resize(480, 360);
        EXPECT_FALSE(renderer->IsStill()) << "a smaller view";
        EXPECT_LE(untilStill(shown), 3);
        EXPECT_EQ(shown.Width, 480);
        EXPECT_GT(Lit(shown), 5000);
        target->Resize(640, 480);
        untilStill(shown);
    }
    scenes.RemoveRenderable(L"Scene");
    EXPECT_FALSE(renderer->IsStill()) << "the scene went";
    Render::FrameImage shown;
    EXPECT_EQ(untilStill(shown), 1);
    EXPECT_EQ(Lit(shown), 0);

    WritePhoto(0, 0xFF2040F0u);
    const auto slideshow = Logic::CreateScene(1, provider, 164, 174, 0, 193);
    scenes.AddRenderable(slideshow);
    for (int frame = 0; frame < 5; ++frame) {
        Frame();
        poster.Run();
        Answer(*slideshow);
        EXPECT_FALSE(renderer->IsStill()) << frame;
    }
}

}  // namespace
