// A paused renderer under a host that draws one frame per change of the scene and sleeps
// otherwise (the client's window while it is not in front): when the photo on screen is removed
// from the account, the frames the host draws end on the photo that follows, never on black.
// The picture that follows decodes after the move was drawn; its decoding is itself a change
// that wakes the host, and a paused frame uploads what it draws whole.
#include <atomic>

#include "tests/slideshow/gl_fixture.h"
#include "tests/support/waits.h"

namespace {

using namespace gl_test;

TEST_F(GLSlideTest, APausedHostDrawsThePhotoThatFollowsARemovedOne) {
    const auto two = WriteRedAndBlue();
    for (const int type : {1, 2}) {
        SCOPED_TRACE(type == 1 ? "slideshow scene" : "single-photo scene");
        Open(640, 480);
        OwnerScene play(provider);
        const auto scene = play.StartHeld(type, two);
        ASSERT_NE(scene, nullptr);
        auto* holder = play.Held();
        // Playing: frames until a photo fills the view.
        int first = -1;
        for (int frame = 0; frame < 200 && first < 0; ++frame) {
            const auto [red, blue] = RedAndBlue(Frame());
            first = red > 1000 ? 0 : (blue > 1000 ? 1 : -1);
            poster.Run();
            Answer(*scene);
            if (const auto slide = play.ShownSlide(); slide && slide->GetPicture()) {
                slide->GetPicture()->WaitDecoded(lumivale::test::kHangGuardMs);
            }
        }
        ASSERT_NE(first, -1);

        // Paused, the host draws a frame for each change it is told of, and nothing else.
        const auto renderer = Render::RenderCenter::instance()->GetRenderer();
        renderer->Pause();
        std::atomic<int> woken{0};
        Render::SceneManager::instance()->SetChangeHandler([&woken] { ++woken; });
        int handled = 0;
        int drawn = 0;
        Render::FrameImage last;
        const auto hostTurn = [&] {
            poster.Run();
            Answer(*scene);
            if (woken != handled) {
                handled = woken;
                last = Frame();
                ++drawn;
            }
        };
        const auto showsOther = [&] {
            const auto [red, blue] = RedAndBlue(last);
            return (first == 0 ? blue : red) > 1000 && (first == 0 ? red : blue) == 0;
        };
        holder->RemoveRecord(records[first]);
        for (int turn = 0; turn < 20 && !play.ShownSlide(); ++turn) {
            hostTurn();
        }
        hostTurn();
        const auto slide = play.ShownSlide();
        ASSERT_NE(slide, nullptr);
        ASSERT_NE(slide->GetPicture(), nullptr);
        ASSERT_TRUE(slide->GetPicture()->WaitDecoded(lumivale::test::kHangGuardMs));
        // Either the frame drawn already shows it, or the decoding tells the host.
        EXPECT_TRUE(lumivale::test::WaitUntil([&] { return showsOther() || woken != handled; }))
            << "the decoded photo wakes the paused host";
        hostTurn();
        EXPECT_TRUE(showsOther()) << drawn << " frames drawn since the pause";
        EXPECT_GT(drawn, 0);
        Render::SceneManager::instance()->SetChangeHandler(nullptr);
        play.Finish();
    }
}

}  // namespace
