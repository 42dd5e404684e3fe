// A paused slideshow drawn by the real renderer under the virtual X server: the client's paused
// scene (one photo) and a paused cross-fade settle once their pictures are on screen, stay still
// while the clock runs, and draw again at a command (also one that leaves no photo to show); a
// pause in the middle of a fade leaves the incoming photo drawn whole and holds its pan and zoom
// and display time until it plays again.
#include "tests/slideshow/gl_fixture.h"

namespace {

using namespace gl_test;

class GLPauseTest : public GLSlideTest {
protected:
    void SetUp() override {
        GLSlideTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        Open(320, 240);
        WritePhoto(0, 0xFF2040F0u);  // blue
        WritePhoto(1, 0xFFF03020u);  // red
        WritePhoto(2, 0xFF20D040u);  // green
        renderer = Render::RenderCenter::instance()->GetRenderer();
        // The host's loop sleeps on a still scene until the scene manager says it changed.
        Render::SceneManager::instance()->SetChangeHandler([this] { ++woken; });
    }
    void TearDown() override {
        Render::SceneManager::instance()->SetChangeHandler(nullptr);
        renderer.reset();
        GLSlideTest::TearDown();
    }
    // Draws frames until the renderer is still (at most 10); the centre pixel of the last one.
    std::uint32_t UntilStill(int& frames) {
        std::uint32_t centre = 0;
        for (frames = 0; !renderer->IsStill() && frames < 10; ++frames) {
            centre = Frame().At(160, 120);
        }
        return centre;
    }
    // A command from the job thread: the poster's calls run as that thread would run them.
    void Command(const std::function<void()>& command) {
        const int before = woken;
        command();
        EXPECT_FALSE(renderer->IsStill()) << "a command asks for frames";
        poster.Run();
        EXPECT_GT(woken, before) << "the sleeping loop is woken";
    }

    std::shared_ptr<Render::IRenderer> renderer;
    std::atomic<int> woken{0};
};

TEST_F(GLPauseTest, TheClientsPausedSceneIsStillOnceItsPhotoIsOnScreen) {
    const auto scene = std::make_shared<Logic::SceneSinglePhoto>(provider, Logic::SlideImages{});
    Render::SceneManager::instance()->AddRenderable(scene);
    Frame();
    poster.Run();
    AnswerDecoded(*scene, &Logic::SceneSinglePhoto::GetCurrentSlide);
    int frames = 0;
    std::uint32_t centre = UntilStill(frames);
    ASSERT_TRUE(renderer->IsStill()) << frames << " frames";
    EXPECT_GT(Blue(centre), 200) << std::hex << centre << ": still only once the photo shows";
    clock->Advance(60000);
    EXPECT_TRUE(renderer->IsStill()) << "time alone changes nothing";
    centre = Frame().At(160, 120);
    EXPECT_GT(Blue(centre), 200) << std::hex << centre;
    EXPECT_TRUE(renderer->IsStill());

    Command([&] { scene->Next(); });
    ASSERT_TRUE(Answer(*scene));
    ASSERT_TRUE(scene->GetCurrentSlide()->GetPicture()->WaitDecoded(lumivale::test::kHangGuardMs));
    centre = UntilStill(frames);
    ASSERT_TRUE(renderer->IsStill()) << frames << " frames";
    EXPECT_GT(Red(centre), 200) << std::hex << centre << ": the next photo";
    EXPECT_LT(Blue(centre), 90) << std::hex << centre;

    // A filter that selects nothing: the photo on screen is dropped although nothing is asked
    // for, and the sleeping loop draws its place.
    provider->playlist.GetModel()->SetFilter(
        std::make_shared<ListFilter>(L"", std::vector<std::shared_ptr<Logic::Record>>{}));
    poster.Run();
    Command([&] { EXPECT_FALSE(scene->Load(false)) << "nothing to ask for"; });
    EXPECT_EQ(scene->GetCurrentSlide(), nullptr);
    centre = UntilStill(frames);
    ASSERT_TRUE(renderer->IsStill()) << frames << " frames";
    EXPECT_FALSE(Red(centre) > 200 && Blue(centre) < 90) << std::hex << centre << ": gone";
}

TEST_F(GLPauseTest, APauseInAFadeHoldsTheIncomingPhotoUntilPlay) {
    std::shared_ptr<Logic::SceneFadeInOut> scene;
    ASSERT_NO_FATAL_FAILURE(StartFade(scene));
    scene->Play();
    poster.Run();
    const auto incoming = scene->GetNextSlide();
    ASSERT_TRUE(lumivale::test::RenderUntilLoaded(*incoming->GetPicture(), [&] { Frame(); }));
    clock->Advance(20001);
    std::uint32_t centre = 0;
    for (int frame = 0; frame < 40; ++frame) {
        centre = Frame().At(160, 120);
        clock->Advance(16);
    }
    ASSERT_EQ(scene->GetPhase(), Logic::SceneFadeInOut::Fading);
    ASSERT_GT(Red(centre), 60) << std::hex << centre << ": half way, both photos show";
    ASSERT_GT(Blue(centre), 60) << std::hex << centre;

    Command([&] { scene->Pause(); });
    centre = Frame().At(160, 120);
    EXPECT_GT(Red(centre), 200) << std::hex << centre << ": the incoming photo, whole";
    EXPECT_LT(Blue(centre), 70) << std::hex << centre;
    EXPECT_EQ(scene->GetCurrentSlide(), incoming);
    EXPECT_EQ(provider->moves, 1) << "the playlist follows the slide on screen";

    // The next photo is asked for and made ready; then nothing more changes.
    poster.Run();
    AnswerDecoded(*scene, &Logic::SceneFadeInOut::GetNextSlide);
    const auto following = scene->GetNextSlide();
    int frames = 0;
    centre = UntilStill(frames);
    ASSERT_TRUE(renderer->IsStill()) << frames << " frames";
    EXPECT_GT(Red(centre), 200) << std::hex << centre;
    const auto layout = incoming->GetPicture()->GetLayout();
    ASSERT_TRUE(layout->IsMoving()) << "the slideshow pans and zooms";
    const Render::Placement held = layout->Current();

    clock->Advance(60000);
    EXPECT_TRUE(renderer->IsStill()) << "time alone changes nothing";
    centre = Frame().At(160, 120);
    EXPECT_GT(Red(centre), 200) << std::hex << centre;
    EXPECT_LT(Green(centre), 90) << std::hex << centre;
    EXPECT_EQ(layout->Current().X, held.X) << "the pan and zoom is held";
    EXPECT_EQ(layout->Current().Width, held.Width);
    EXPECT_EQ(scene->GetPhase(), Logic::SceneFadeInOut::Showing);
    EXPECT_TRUE(renderer->IsStill());

    // Playing again: the motion goes on from where it was held, and the photo gets its whole
    // display time before the next fade.
    Command([&] { scene->Play(); });
    Frame();
    EXPECT_NEAR(layout->Current().X, held.X, 1.0f) << "no jump";
    EXPECT_NEAR(layout->Current().Width, held.Width, 1.0f);
    clock->Advance(19000);
    Frame();
    EXPECT_EQ(scene->GetPhase(), Logic::SceneFadeInOut::Showing);
    EXPECT_FALSE(renderer->IsStill());
    clock->Advance(1001);
    for (int frame = 0; frame < 100 && scene->GetCurrentSlide() != following; ++frame) {
        Frame();
    }
    EXPECT_EQ(scene->GetCurrentSlide(), following) << "resumed, the show fades on";
    EXPECT_EQ(provider->moves, 2);
}

}  // namespace
