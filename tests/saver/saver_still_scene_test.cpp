// The screensaver's loop on a still scene: once the picture is shown, the loop sleeps through
// other events without drawing, and a change of the scene made on another thread (as the job
// thread makes one) wakes it to draw again.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/graphics/qt/offscreen_target.h"
#include "engine/graphics/render_center.h"
#include "engine/graphics/scene_manager.h"
#include "host/game_loop.h"
#include "logic/slideshow/scene.h"
#include "saver/model.h"
#include "saver/saver_mode.h"
#include "saver/saver_window.h"
#include "tests/client/client_fixture.h"
#include "tests/saver/scene_on_screen.h"

namespace {

namespace Render = Engine::Graphics::Render;

using lumivale::test::ConnectMessageScene;
using lumivale::test::WelcomeScene;
// Only a loop that never wakes takes this long.
constexpr auto HangBound = std::chrono::milliseconds(lumivale::test::kHangGuardMs);

// An offscreen target that counts the frames shown.
class CountingTarget : public Render::OffscreenTarget {
public:
    using OffscreenTarget::OffscreenTarget;
    void Present() override {
        ++Presents;
        OffscreenTarget::Present();
    }
    int Presents = 0;
};

TEST(SaverStillSceneTest, TheLoopSleepsOnAStillSceneAndWakesForAChange) {
    lumivale::test::EnsureApplication();
    Saver::SetSaverMode(Saver::Mode::Saver);
    Client::CGameLoop loop;
    Saver::LVSaverWindow window(loop, false);
    const auto target = std::make_shared<CountingTarget>(320, 240);
    window.DrawInto(target);
    auto& center = *Render::RenderCenter::instance();
    center.AssignWindow(target);
    center.GetRenderer()->Resume();
    window.GetModel()->SetSceneType(WelcomeScene);

    for (int turn = 0; turn < 20 && !window.IsPaused(); ++turn) {
        loop.RunOnce();
    }
    ASSERT_TRUE(window.IsPaused()) << "the welcome picture is still once shown";
    ASSERT_GE(target->Presents, 1);

    // Each time the loop is about to sleep, an event of no interest arrives (a timer, a socket):
    // the loop handles it and sleeps again without drawing. The sixth time, another thread
    // changes the scene and nothing else arrives: the change itself has to wake the loop.
    int blocks = 0;
    std::thread changer;
    std::mutex lock;
    std::condition_variable woken;
    bool returned = false;
    std::atomic<bool> timedOut{false};
    const auto changeOnAnotherThread = [&] {
        Render::SceneManager::instance()->ReplaceRenderable(
            L"Scene", Logic::CreateScene(ConnectMessageScene, {}, 164, 136, 135, 139));
        std::unique_lock<std::mutex> guard(lock);
        if (!woken.wait_for(guard, HangBound, [&] { return returned; })) {
            timedOut = true;
            QMetaObject::invokeMethod(
                qApp, [] {}, Qt::QueuedConnection);
        }
    };
    const auto connection = QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, qApp,
        [&] {
            if (++blocks < 6) {
                QMetaObject::invokeMethod(
                    qApp, [] {}, Qt::QueuedConnection);
            } else if (!changer.joinable()) {
                changer = std::thread(changeOnAnotherThread);
            }
        },
        Qt::DirectConnection);
    const int shown = target->Presents;
    for (int turn = 0; turn < 5; ++turn) {
        loop.RunOnce();
    }
    EXPECT_EQ(blocks, 5) << "the loop slept on each turn";
    EXPECT_EQ(target->Presents, shown) << "nothing drawn while still";

    loop.RunOnce();
    {
        std::lock_guard<std::mutex> guard(lock);
        returned = true;
    }
    woken.notify_all();
    if (changer.joinable()) {
        changer.join();
    }
    QObject::disconnect(connection);
    EXPECT_FALSE(timedOut) << "the change on another thread did not wake the loop";
    for (int turn = 0; turn < 20 && !window.IsPaused(); ++turn) {
        loop.RunOnce();
    }
    EXPECT_TRUE(window.IsPaused()) << "the message is still once shown";
    EXPECT_GE(target->Presents, shown + 1) << "the message was drawn";

    Render::SceneManager::instance()->RemoveRenderable(L"Scene");
    center.ReleaseWindow();
}

}  // namespace
