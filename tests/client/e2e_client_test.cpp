// The whole client against the local service: the main window comes up, the deferred start-up
// binds the renderer to the canvas and signs in the recent account (the demo account), and a
// slideshow frame that is not black appears; the tray's "Exit" path then ends the loop with 0.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QWidget>

#include "client/canvas_view.h"
#include "client/common/canvas_surface.h"
#include "client/common/game_loop.h"
#include "client/main_frame.h"
#include "client/model.h"
#include "client/user_idle.h"
#include "client/views/navigation_panel_view.h"
#include "client/window_state.h"
#include "client_fixture.h"
#include "engine/graphics/render_center.h"
#include "engine/graphics/renderer.h"
#include "logic/app_registry.h"
#include "logic/config_file.h"
#include "logic/context/user_context.h"
#include "logic/jobs/controller.h"
#include "logic/jobs/io_req_scheduler.h"
#include "logic/registry_names.h"
#include "logic/slideshow/slideshow_context.h"
#include "logic/user.h"
#include "tests/client/demo_account.h"
#include "tests/support/service_fixture.h"
#include "tools/service/demo.h"

CLIENT_TEST_LEAK_SUPPRESSIONS

namespace {

using Engine::Graphics::Render::FrameImage;
using Engine::Graphics::Render::RenderCenter;

// Counts the pixels of the frame that are clearly not black.
int LitPixels(const FrameImage& frame) {
    int lit = 0;
    for (int y = 0; y < frame.Height; y += 8) {
        for (int x = 0; x < frame.Width; x += 8) {
            const std::uint32_t p = frame.At(x, y);
            if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 60) {
                ++lit;
            }
        }
    }
    return lit;
}

TEST(ClientEndToEnd, SignsInTheRecentAccountAndShowsTheSlideshow) {
    lumivale::test::EnsureApplication();
    lumivale::test::Service service;
    service.export_environment();
    lumivale::service::seed_demo(service.store());

    const std::wstring demo = lumivale::test::RememberDemoAccount();
    ASSERT_FALSE(demo.empty());
    auto registry = Logic::AppRegistry::instance();

    Logic::InstallSlideshow();
    Client::InputActivity::Install();
    Client::CGameLoop loop;
    int result = 1;
    {
        Client::MainFrame frame(loop, false);
        frame.CreateWindowFromState(Client::WindowState{Client::DefaultPlacement(), false, false});
        frame.show();
        frame.activateWindow();
        QMetaObject::invokeMethod(
            &frame, [&frame] { frame.OnDeferredInit(); }, Qt::QueuedConnection);

        FrameImage image;
        int lit = 0;
        QElapsedTimer timer;
        timer.start();
        while (lit < 50 && timer.elapsed() < 90000) {
            ASSERT_TRUE(loop.RunOnce());
            if (RenderCenter::instance()->CopyToImage(image)) {
                lit = LitPixels(image);
            }
        }
        EXPECT_GE(lit, 50) << "a slideshow frame appeared";
        EXPECT_FALSE(frame.GetModel()->IsContextEmpty());
        EXPECT_EQ(frame.GetModel()->GetUserContext()->GetUid(), demo);
        EXPECT_GT(frame.GetCanvas()->Surface()->FramesDrawn(), 0);
        EXPECT_FALSE(frame.IsPaused());

        // Hidden, the bars do not slide: they go at once to where the slide ends, and no timer
        // is left on the window to wake the interface thread.
        frame.hide();
        const auto* navigation = frame.findChild<Client::NavigationPanelView*>();
        ASSERT_NE(navigation, nullptr);
        for (const bool shown : {true, false}) {
            frame.GetModel()->PanelsShown = shown;
            if (shown) {
                emit frame.GetCanvas()->ShowPanels();
            } else {
                emit frame.GetCanvas()->HidePanels();
            }
            QCoreApplication::sendPostedEvents(&frame, QEvent::MetaCall);
            EXPECT_EQ(navigation->y(), frame.height() - (shown ? navigation->height() : 0));
            EXPECT_TRUE(QAbstractEventDispatcher::instance()->registeredTimers(&frame).isEmpty());
        }

        // A second start's "show" brings the hidden window back.
        frame.hide();
        frame.OnInstanceMessage(QStringLiteral("show"));
        EXPECT_TRUE(frame.isVisible());

        // Full screen and back: the saved state keeps the windowed placement and its flag, and
        // the flag is written as 1.
        const Client::WindowPlacement windowed = frame.GetModel()->RestoreState()->State.Placement;
        frame.GetModel()->ToggleWindowMode();
        ASSERT_TRUE(lumivale::test::PumpUntil([&] { return frame.isFullScreen(); }));
        frame.SaveWindowState();
        Client::WindowState saved{};
        Client::ReadWindowState(*registry, saved);
        EXPECT_TRUE(saved.Fullscreen);
        EXPECT_EQ(saved.Placement.Right - saved.Placement.Left, windowed.Right - windowed.Left);
        EXPECT_EQ(saved.Placement.Bottom - saved.Placement.Top, windowed.Bottom - windowed.Top);
        frame.GetModel()->ToggleWindowMode();
        ASSERT_TRUE(lumivale::test::PumpUntil([&] { return !frame.isFullScreen(); }));
        EXPECT_FALSE(frame.GetModel()->RestoreState()->State.Fullscreen);

        // Closing without a tray host ends the program like "Exit".
        frame.close();
        result = -2;
        while (loop.RunOnce()) {
            if (timer.elapsed() > 120000) {
                break;
            }
        }
        result = loop.IsQuitting() ? 0 : -2;
        Logic::ShutdownJobThreads();
    }
    EXPECT_EQ(result, 0);
}

}  // namespace
