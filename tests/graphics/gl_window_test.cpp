// A renderer bound to a real window on the X server: the presented pixels are read from the
// server, and the window's re-creation (as by a full-screen switch) costs the context, after
// which the picture comes back from its kept image.
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "engine/graphics/qt/window_target.h"
#include "gl_fixture.h"
#include "tests/support/render_until_loaded.h"
#include "tests/support/waits.h"

namespace Engine::Graphics::Render::testing {
namespace {

class WindowTest : public GLTest {
protected:
    // The window's pixel as the X server shows it.
    static QRgb Shown(QWindow& window, int x, int y) {
        return window.screen()->grabWindow(window.winId()).toImage().pixel(x, y);
    }
};

TEST_F(WindowTest, PresentsToTheWindowAndRebuildsAfterItIsRecreated) {
    QWindow window;
    window.resize(ViewWidth, ViewHeight);
    auto windowTarget = std::make_shared<WindowTarget>(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, lumivale::test::kHangGuardMs));
    OpenGLRenderer windowRenderer(windowTarget, clock, scenes);
    EXPECT_EQ(windowRenderer.Width(), ViewWidth);

    const auto picture = windowRenderer.CreatePicture(
        Save(Solid(ViewWidth, ViewHeight, 0xFF3060C0), "window.png"), 0, true);
    scenes->AddRenderable(picture);
    ASSERT_TRUE(lumivale::test::RenderUntilLoaded(*picture, [&] { windowRenderer.Render(); }));
    windowRenderer.Render();
    EXPECT_LE(ColourDistance(Shown(window, 20, 20), 0xFF3060C0u), PictureLevels);

    window.destroy();  // the native window goes, and the context with it
    EXPECT_FALSE(picture->IsLoaded());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, lumivale::test::kHangGuardMs));
    ASSERT_TRUE(lumivale::test::RenderUntilLoaded(*picture, [&] { windowRenderer.Render(); }));
    windowRenderer.Render();
    EXPECT_LE(ColourDistance(Shown(window, 100, 100), 0xFF3060C0u), PictureLevels);
}

}  // namespace
}  // namespace Engine::Graphics::Render::testing
