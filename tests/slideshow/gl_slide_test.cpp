// Slides and scenes drawn by the real renderer under the virtual X server: the fallback picture
// centred, captions by view width, the rotation warned of only when it cannot be read, the pan
// and zoom across a resize of the view, the first photo of a scene on screen, a fade that waits
// for its incoming picture, a photo file that cannot be decoded, and the still scenes that need
// frames only until they are shown or changed.
#include "tests/slideshow/gl_fixture.h"

// The font configuration library keeps its one-time caches until the process ends.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}

namespace {

using namespace gl_test;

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
}

TEST_F(GLSlideTest, OnlyARotationThatCannotBeReadIsWarnedOf) {
    // A photo that was never turned has no rotation: the normal case, drawn without a word.
    const std::wstring warning = L"DoLoadRenderable, Cannot to get the 'rotation' attribute.";
    for (const auto& [rotation, warned] : {std::pair{L"", false}, {L"90", false}, {L"x", true}}) {
        LogCapture log;
        if (*rotation != L'\0') {
            Item(0)->GetParent()->SetAttribute(L"rotation", rotation);
        }
        const auto slide = WhiteSlide(200);
        EXPECT_TRUE(lumivale::test::RenderUntilLoaded(*slide->GetPicture(), [&] { Frame(); }));
        EXPECT_EQ(log.HasLine(2, warning), warned) << core::wide_to_utf8(rotation);
        Render::SceneManager::instance()->RemoveRenderable(L"Slide");
        Render::RenderCenter::instance()->ReleaseWindow();
    }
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
