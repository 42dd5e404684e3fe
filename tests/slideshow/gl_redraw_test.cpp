// Scenes drawn again by the real renderer. Every kind, through a change of its view as a window
// that is resized, put full screen and back, or given a new render target: each is on screen
// again at the new size; a still scene is whole already on the first frame after the change (the
// one frame a paused window draws), and once the renderer says it is still, frames stop without
// leaving the view black. A message whose text changes while it is still shows the new text; a
// message of any length keeps clear of its picture's title. The welcome picture fits a view
// smaller than itself.
#include <atomic>
#include <functional>

#include "engine/graphics/bitmap.h"
#include "engine/graphics/qt/bitmap_data.h"
#include "logic/account/context/connection_text.h"
#include "logic/slideshow/resources.h"
#include "logic/slideshow/scene_message.h"
#include "tests/slideshow/gl_fixture.h"

namespace {

using namespace gl_test;

// A kind of scene and how it is put on screen.
struct Kind {
    const char* name;
    // Puts the scene up; the test draws it afterwards.
    std::function<std::shared_ptr<Logic::IScene>()> show;
    bool still;  // shows a still picture (else a photo that plays)
};

class GLRedrawTest : public GLSlideTest {
protected:
    // Draws frames as a host does (running what they post, answering the requests, waiting for
    // the pictures to decode) until the renderer is still or, for a playing scene, the view shows
    // a picture; at most 100. What the view shows then.
    Render::FrameImage Settle(Logic::IScene& scene, bool still) {
        const auto renderer = Render::RenderCenter::instance()->GetRenderer();
        Render::FrameImage last;
        for (int frame = 0; frame < 100; ++frame) {
            if (still && renderer->IsStill()) {
                EXPECT_TRUE(target->ReadPixels(last));
                break;
            }
            last = Frame();
            if (!still && Lit(last) > 20000) {
                break;
            }
            poster.Run();
            Answer(scene);
            if (const auto fade = dynamic_cast<Logic::SceneFadeInOut*>(&scene)) {
                if (const auto slide = fade->GetCurrentSlide(); slide && slide->GetPicture()) {
                    slide->GetPicture()->WaitDecoded(lumivale::test::kHangGuardMs);
                }
            }
        }
        return last;
    }

    // The status message an account's scene takes over while its first photo has not come.
    static std::shared_ptr<Logic::IScene> AfterStatus(const std::shared_ptr<Logic::IScene>& scene) {
        auto& scenes = *Render::SceneManager::instance();
        const auto status = std::make_shared<Logic::SceneMessage>(
            std::weak_ptr<Logic::IRecordCacheProvider>(),
            L"No photos to show yet. To add some, select My Lumivale, then Add Photos.", 135);
        scenes.ReplaceRenderable(L"Scene", status);
        Render::RenderCenter::instance()->GetRenderer()->Render();
        scenes.ReplaceRenderable(L"Scene", scene,
                                 [&scene](const auto& old) { scene->Inherit(old); });
        return scene;
    }
};

std::shared_ptr<Logic::IScene> Own(int type, unsigned image) {
    auto scene = Logic::CreateScene(type, {}, 164, 136, image, 139);
    Render::SceneManager::instance()->ReplaceRenderable(L"Scene", scene);
    return scene;
}

TEST_F(GLRedrawTest, EverySceneIsDrawnAgainAtTheNewSize) {
    const auto emptyPlaylist = [this](int type) {
        provider->playlist.GetModel()->SetFilter(
            std::make_shared<ListFilter>(L"", std::vector<std::shared_ptr<Logic::Record>>{}));
        return AfterStatus(Logic::CreateScene(type, provider, 164, 174, 0, 193));
    };
    const auto withPhoto = [this] {
        provider->playlist.GetModel()->SetFilter(std::make_shared<ListFilter>(L"", records));
        for (int item = 0; item < 4; ++item) {
            WritePhoto(item, 0xFF2040F0u);
        }
        auto scene = Logic::CreateScene(1, provider, 164, 174, 0, 193);
        Render::SceneManager::instance()->ReplaceRenderable(L"Scene", scene);
        return scene;
    };
    const Kind kinds[] = {
        {"welcome", [] { return Own(5, 138); }, true},
        {"sign-in message", [] { return Own(3, 135); }, true},
        {"connect message", [] { return Own(4, 135); }, true},
        {"slideshow without photos", [&] { return emptyPlaylist(1); }, true},
        {"single photo without photos", [&] { return emptyPlaylist(2); }, true},
        {"slideshow with a photo", withPhoto, false},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        Open(640, 480);
        const auto scene = kind.show();
        const int shown = Lit(Settle(*scene, kind.still));
        ASSERT_GT(shown, 20000) << "on screen before the change";
        if (kind.still) {
            // What the renderer does to the scenes as the view changes: until drawn again, the
            // scene is not still (a host that asked it then would leave the view black).
            ASSERT_TRUE(scene->IsStill());
            Render::SceneManager::instance()->ResetAll();
            EXPECT_FALSE(scene->IsStill()) << "reset";
            Settle(*scene, true);
        }

        struct Change {
            const char* name;
            std::function<void()> apply;
            int width;
        };
        const Change changes[] = {
            {"larger", [this] { target->Resize(900, 650); }, 900},
            {"smaller", [this] { target->Resize(480, 360); }, 480},
            {"new target", [this] { Open(640, 480); }, 640},
        };
        for (const Change& change : changes) {
            SCOPED_TRACE(change.name);
            change.apply();
            const auto renderer = Render::RenderCenter::instance()->GetRenderer();
            EXPECT_FALSE(renderer->IsStill());
            if (kind.still) {
                const auto first = Frame();
                EXPECT_EQ(first.Width, change.width);
                EXPECT_GT(Lit(first), 20000) << "the first frame after the change";
            }
            const auto last = Settle(*scene, kind.still);
            EXPECT_GT(Lit(last), 20000) << "drawn again";
            if (kind.still) {
                EXPECT_TRUE(renderer->IsStill());
                EXPECT_EQ(Lit(Frame()), Lit(last)) << "and it stays";
            }
        }
        Render::SceneManager::instance()->RemoveRenderable(L"Scene");
        Render::RenderCenter::instance()->ReleaseWindow();
    }
}

// The status message's text changes while the message is still on screen (as a sign-in ends):
// the sleeping host is woken, draws again and the view shows the new text, pixel for pixel as a
// message made with it.
TEST_F(GLRedrawTest, ANewTextOfAStillMessageIsDrawn) {
    Open(640, 480);
    auto& scenes = *Render::SceneManager::instance();
    const auto renderer = Render::RenderCenter::instance()->GetRenderer();
    const std::wstring next =
        L"No photos to show yet. To add some, select My Lumivale, then Add Photos.";
    const auto message = [](const std::wstring& text) {
        return std::make_shared<Logic::SceneMessage>(std::weak_ptr<Logic::IRecordCacheProvider>(),
                                                     text, 135);
    };
    const auto made = message(next);
    scenes.ReplaceRenderable(L"Scene", made);
    const auto expected = Settle(*made, true);

    const auto status = message(L"Signing in to Lumivale...");
    scenes.ReplaceRenderable(L"Scene", status);
    const auto before = Settle(*status, true);
    ASSERT_TRUE(renderer->IsStill());
    ASSERT_NE(Lit(before), Lit(expected));

    // The host's loop sleeps on a still scene until the scene manager says it changed.
    std::atomic<int> woken{0};
    scenes.SetChangeHandler([&woken] { ++woken; });
    status->SetText(next);
    scenes.SetChangeHandler(nullptr);
    EXPECT_FALSE(renderer->IsStill()) << "a new text asks for a frame";
    EXPECT_GT(woken, 0) << "the sleeping loop is woken";
    const auto after = Settle(*status, true);
    EXPECT_TRUE(renderer->IsStill());
    EXPECT_TRUE(after.Pixels == expected.Pixels) << "the new text is on screen";
    scenes.RemoveRenderable(L"Scene");
}

// The welcome picture in a view smaller than itself (the screensaver's preview, 320 x 240) is
// shown whole, scaled down, not cut to its middle.
TEST_F(GLRedrawTest, TheWelcomePictureFitsASmallView) {
    const QImage picture = Render::ImageOf(Logic::LoadBitmapResource(138, L"PNG"));
    ASSERT_GT(picture.width(), 320);
    const QImage whole = picture.scaled(320, 240, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB32);
    Open(320, 240);
    const auto scene = Own(5, 138);
    const auto frame = Settle(*scene, true);
    ASSERT_EQ(frame.Width, 320);
    // Mean difference per channel between the frame and the whole picture, over its rectangle.
    const int left = (320 - whole.width()) / 2;
    const int top = (240 - whole.height()) / 2;
    double difference = 0;
    for (int y = 0; y < whole.height(); ++y) {
        for (int x = 0; x < whole.width(); ++x) {
            const QRgb want = whole.pixel(x, y);
            const std::uint32_t got = frame.At(left + x, top + y);
            difference += std::abs(qRed(want) - Red(got)) + std::abs(qGreen(want) - Green(got)) +
                          std::abs(qBlue(want) - Blue(got));
        }
    }
    difference /= 3.0 * whole.width() * whole.height();
    EXPECT_LT(difference, 6.0) << "the whole picture, scaled down";
    Render::SceneManager::instance()->RemoveRenderable(L"Scene");
}

// A message of any length is laid out in the free area under its picture's title, at the
// screensaver's sizes (the preview's 320 x 240 too): the title's band shows exactly what the
// picture alone shows there, the text is drawn elsewhere, and its box lies inside the view.
TEST_F(GLRedrawTest, TheMessageKeepsClearOfThePicturesTitle) {
    const std::wstring reason = Logic::SessionUnverifiedText;
    std::wstring longest;
    for (int i = 0; i < 8; ++i) {
        longest += reason + L" ";
    }
    auto& scenes = *Render::SceneManager::instance();
    const auto drawn = [&](const std::wstring& text) {
        const auto message = std::make_shared<Logic::SceneMessage>(
            std::weak_ptr<Logic::IRecordCacheProvider>(), text, 135);
        scenes.ReplaceRenderable(L"Scene", message);
        return std::pair{message, Settle(*message, true)};
    };
    for (const auto& [width, height] : {std::pair{320, 240}, {640, 480}, {1280, 800}}) {
        Open(width, height);
        const auto picture =
            Render::Bitmap::FitWithin(Logic::LoadBitmapResource(135, L"JPG"), width, height);
        ASSERT_NE(picture, nullptr);
        const int top = (height - picture->Height()) / 2;
        const int titleTop = top + picture->Height() * 3 / 24;
        const int titleBottom = top + picture->Height() * Logic::MessageTitleBottom / 24;
        const auto bare = drawn(L"").second;
        for (const std::wstring& text :
             {std::wstring(L"Signing in to Lumivale..."), reason, longest}) {
            SCOPED_TRACE(testing::Message() << width << "x" << height << ", " << text.size());
            const auto [message, frame] = drawn(text);
            ASSERT_EQ(frame.Width, width);
            int inTitle = 0;
            int elsewhere = 0;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const bool differs = frame.At(x, y) != bare.At(x, y);
                    (y >= titleTop && y < titleBottom ? inTitle : elsewhere) += differs ? 1 : 0;
                }
            }
            EXPECT_EQ(inTitle, 0) << "the title is left as the picture shows it";
            EXPECT_GT(elsewhere, 100) << "the text is drawn";
            const auto box = message->GetTextBox();
            EXPECT_GE(box.top, titleBottom);
            EXPECT_GE(box.left, 0);
            EXPECT_LE(box.right, width);
            EXPECT_LE(box.bottom, height);
        }
    }
    scenes.RemoveRenderable(L"Scene");
}

}  // namespace
