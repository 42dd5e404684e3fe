// The screensaver against the local service, full screen: the deferred start binds the renderer,
// signs in the recent account (the demo account), starts its slideshow, and within a few seconds
// the centre of the frame is not black; a lost connection shows the "connect" message, a service
// whose certificate stopped verifying the reason, and a restored one the slideshow again; the
// running screensaver finds out by itself that the service began presenting a certificate that
// does not verify (its own poll) and says so, and shows the slideshow once the real service is
// back; closing then ends the loop with 0.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <functional>

#include "engine/graphics/render_center.h"
#include "engine/graphics/scene_manager.h"
#include "host/canvas_surface.h"
#include "host/game_loop.h"
#include "interop/endpoints.h"
#include "logic/account/context/connection_text.h"
#include "logic/account/context/slideshow_state.h"
#include "logic/account/context/user_context.h"
#include "logic/slideshow/scene_message.h"
#include "logic/slideshow/slideshow_context.h"
#include "saver/model.h"
#include "saver/saver_mode.h"
#include "saver/saver_window.h"
#include "tests/client/client_fixture.h"
#include "tests/support/demo_account.h"
#include "tests/support/lit_pixels.h"
#include "tests/support/service_fixture.h"
#include "tests/support/waits.h"

CLIENT_TEST_LEAK_SUPPRESSIONS

namespace {

using Engine::Graphics::Render::FrameImage;
using Engine::Graphics::Render::RenderCenter;

TEST(SaverEndToEnd, SignsInTheRecentAccountAndPlaysItsSlideshow) {
    lumivale::test::EnsureApplication();
    lumivale::test::Service service;
    const std::wstring demo = lumivale::test::ServeDemoAsRecent(service);
    ASSERT_FALSE(demo.empty());

    Saver::SetSaverMode(Saver::Mode::Saver);
    Logic::InstallSlideshow();
    Logic::UserContext::SetProgramSceneImages(Logic::SaverSceneImages);
    Client::CGameLoop loop;
    {
        Saver::LVSaverWindow window(loop, false);
        window.setWindowFlags(Qt::FramelessWindowHint);
        window.setGeometry(QGuiApplication::primaryScreen()->geometry());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, lumivale::test::kHangGuardMs));
        QMetaObject::invokeMethod(
            &window, [&window] { window.OnDeferredInit(); }, Qt::QueuedConnection);

        FrameImage image;
        bool playing = false;
        QElapsedTimer timer;
        timer.start();
        while (!playing && timer.elapsed() < lumivale::test::kHangGuardMs) {
            ASSERT_TRUE(loop.RunOnce());
            playing = window.GetModel()->IsScenePlaying() &&
                      RenderCenter::instance()->CopyToImage(image) &&
                      lumivale::test::LitNearCentre(image, 0);
        }
        EXPECT_TRUE(playing) << "the slideshow plays and the centre is not black";
        ASSERT_FALSE(window.GetModel()->IsContextEmpty());
        EXPECT_EQ(window.GetModel()->GetUserContext()->GetUid(), demo);
        EXPECT_GT(window.Surface()->FramesDrawn(), 0);

        // Offline: the "connect" message replaces the slideshow; back online the slideshow
        // returns, and a later loss shows the message again.
        const auto scene =
            Engine::Graphics::Render::SceneManager::instance()->GetRenderable(L"Scene");
        const auto onScreen = [] {
            return Engine::Graphics::Render::SceneManager::instance()->GetRenderable(L"Scene");
        };
        for (int round = 0; round < 2; ++round) {
            window.GetModel()->SetOffline();
            EXPECT_NE(onScreen(), scene) << round;
            EXPECT_EQ(window.GetModel()->GetSceneType(), 4);
            window.GetModel()->SetOnline();
            EXPECT_EQ(onScreen(), scene) << round;
        }
        // A service whose certificate stopped verifying is said to be so, not to be offline,
        // straight from the "connect" message too; the slideshow returns once it is back.
        const auto message = [&] {
            const auto shown = std::dynamic_pointer_cast<Logic::SceneMessage>(onScreen());
            return shown ? shown->GetText() : std::wstring();
        };
        for (const bool fromOffline : {false, true}) {
            SCOPED_TRACE(fromOffline);
            if (fromOffline) {
                window.GetModel()->SetOffline();
                EXPECT_EQ(message().find(L"identity"), std::wstring::npos) << "plain offline";
            }
            window.GetModel()->SetUnverified();
            EXPECT_EQ(window.GetModel()->GetSceneType(), 6);
            EXPECT_EQ(message(), Logic::SessionUnverifiedText);
            window.GetModel()->SetOnline();
            EXPECT_EQ(onScreen(), scene);
        }

        // The service's certificate stops verifying while the screensaver runs: nothing but its
        // own poll can tell it (the photos it shows are kept here).
        const auto runUntil = [&](const std::function<bool()>& done) {
            while (!done() && timer.elapsed() < 4 * lumivale::test::kHangGuardMs) {
                if (!loop.RunOnce()) {
                    break;
                }
            }
            return done();
        };
        {
            lumivale::test::Service::Config config;
            config.cert = lumivale::service::CertChoice::wrong_ca;
            lumivale::test::Service wrong(config);
            wrong.export_environment();
            Interop::ResetEndpoints();
            window.SetLivenessPollMs(200);
            EXPECT_TRUE(runUntil([&] { return message() == Logic::SessionUnverifiedText; }))
                << window.GetModel()->GetSceneType();
            EXPECT_EQ(window.GetModel()->GetSceneType(), 6);
            EXPECT_TRUE(wrong.requests().empty());
            service.export_environment();
            Interop::ResetEndpoints();
        }
        // The real service answers again: the slideshow comes back.
        EXPECT_TRUE(runUntil([&] { return onScreen() == scene; }));
        window.SetLivenessPollMs(Saver::LVSaverWindow::LivenessPollMs);

        timer.restart();
        window.OnClose();
        while (loop.RunOnce() && timer.elapsed() < 90000) {
        }
        EXPECT_TRUE(loop.IsQuitting());
    }
}

}  // namespace
