// The main window without a service: its exit stops the job queue at the exit event; the tray's
// "Sign In" chosen while another sign-in runs leaves that account alone; restoring it from the tray
// keeps the place and size the user gave it, a second start brings a minimised window back, a
// friend add's answer reaches the notifications pop-up, new photos gone by the time they are viewed
// are said so, a tip of a bar's button leaves with the bars, and Escape leaves full screen. The
// status message of an account without photos stays drawn through a resize, full screen and
// back, and the loop sleeps on it; a blinking caret or a turning busy sign repaints only its own
// place and draws no frame of the scene.
#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QToolTip>
#include <QWindow>
#include <atomic>
#include <functional>
#include <latch>

#include "client/canvas_view.h"
#include "client/controls/button_base.h"
#include "client/main_frame.h"
#include "client/model.h"
#include "client/notify_events_window.h"
#include "client/notify_popups.h"
#include "client/resources_text.h"
#include "client/tray.h"
#include "client/views/login_view.h"
#include "client/views/navigation_panel_view.h"
#include "client/window_state.h"
#include "client_fixture.h"
#include "engine/graphics/bitmap.h"
#include "engine/graphics/render_center.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/scene_manager.h"
#include "engine/graphics/text_label.h"
#include "host/canvas_surface.h"
#include "host/game_loop.h"
#include "host/startup.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/friend_jobs.h"
#include "logic/account/jobs/io_req.h"
#include "logic/account/jobs/io_req_manager.h"
#include "logic/events/events.h"
#include "logic/slideshow/scene.h"
#include "logic/store/config_file.h"
#include "logic/store/user.h"
#include "tests/support/function_job.h"
#include "tests/support/waits.h"

namespace {

using lumivale::test::EnsureApplication;
using lumivale::test::PumpUntil;

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        frame = std::make_unique<Client::MainFrame>(loop, false);
        frame->CreateWindowFromState(Client::WindowState{Client::DefaultPlacement(), false, false});
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get(), lumivale::test::kHangGuardMs));
        // The state the deferred start-up records: the window as created.
        auto state = std::make_shared<Client::ApplicationState>();
        state->State = Client::GetWindowState(*frame);
        frame->GetModel()->PushState(state);
    }
    void TearDown() override { frame.reset(); }

    // The renderer drawing into the window's canvas, resumed; null when none could be made.
    std::shared_ptr<Engine::Graphics::Render::IRenderer> StartRendering() {
        auto& center = *Engine::Graphics::Render::RenderCenter::instance();
        center.AssignWindow(frame->GetCanvas()->Surface()->CreateTarget());
        auto renderer = center.GetRenderer();
        if (renderer) {
            renderer->Resume();
        }
        return renderer;
    }

    Client::CGameLoop loop;
    std::unique_ptr<Client::MainFrame> frame;
};

TEST_F(FrameTest, RestoringFromTheTrayKeepsTheUsersPlacement) {
    const QSize created = frame->size();
    const QSize chosen(created.width() + 250, created.height() + 120);
    frame->resize(chosen);
    ASSERT_TRUE(PumpUntil([&] { return frame->size() == chosen; }));
    // Straight from the menu while shown, and after the window went to the tray.
    frame->GetTray()->Command(Client::Resources::OpenLumivale);
    EXPECT_EQ(frame->size(), chosen);
    frame->hide();
    frame->GetTray()->Command(Client::Resources::OpenLumivale);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->size(), chosen);
    frame->showMinimized();
    frame->GetTray()->Command(Client::Resources::OpenLumivale);
    EXPECT_FALSE(frame->isMinimized());
    EXPECT_EQ(frame->size(), chosen);
}

// A second start's "show" brings a minimised window back as it was: a window as a window, a
// full-screen one in full screen.
TEST_F(FrameTest, ASecondStartRestoresAMinimisedWindow) {
    for (const bool fullscreen : {false, true}) {
        SCOPED_TRACE(fullscreen ? "full screen" : "window");
        frame->GetModel()->RestoreState()->State.Fullscreen = fullscreen;
        frame->showMinimized();
        ASSERT_TRUE(frame->isMinimized());
        frame->OnInstanceMessage(QStringLiteral("show"));
        EXPECT_FALSE(frame->isMinimized());
        EXPECT_TRUE(frame->isVisible());
        EXPECT_EQ(frame->isFullScreen(), fullscreen);
    }
}

// Escape that no overlay takes leaves full screen, as a double click does; in a window it does
// nothing, and with an overlay open the key is the overlay's.
TEST_F(FrameTest, EscapeLeavesFullScreen) {
    const auto state = frame->GetModel()->RestoreState();
    Client::CanvasView* canvas = frame->GetCanvas();
    const auto fullScreen = [&] {
        frame->GetModel()->ToggleWindowMode();
        ASSERT_TRUE(state->State.Fullscreen);
        ASSERT_TRUE(PumpUntil([&] { return frame->isFullScreen(); }));
    };
    ASSERT_NO_FATAL_FAILURE(fullScreen());
    QTest::keyClick(canvas, Qt::Key_Escape);
    EXPECT_FALSE(state->State.Fullscreen);
    EXPECT_TRUE(PumpUntil([&] { return !frame->isFullScreen(); }));
    QTest::keyClick(canvas, Qt::Key_Escape);
    EXPECT_FALSE(state->State.Fullscreen) << "a window stays a window";

    ASSERT_NO_FATAL_FAILURE(fullScreen());
    frame->GetController()->OpenLoginWindow();
    ASSERT_EQ(canvas->OpenCount(), 1U);
    QTest::keyClick(canvas, Qt::Key_Escape);
    EXPECT_TRUE(state->State.Fullscreen) << "the overlay's key";
}

// The answer to an accepted request's friend add reaches the notifications pop-up: the service's
// "already sharing" ends the request.
TEST_F(FrameTest, AFriendAddsAnswerReachesTheNotificationsPopup) {
    Interop::Event request;
    request.SetEid(L"e1");
    request.SetUid(L"dee@example.org");
    request.SetType(L"YouWereAdded");
    Client::LumivaleTaskbar& tray = *frame->GetTray();
    tray.ShowEventsWindow({Logic::NotifyEvent(request)});
    Client::NotifyEventsWindow* popup = tray.EventsWindow();
    ASSERT_NE(popup, nullptr);
    popup->OnAccept();
    frame->GetModel()->Fire(Logic::Event::FriendAddFailed(Logic::Friend(L"dee@example.org", 0),
                                                          Logic::ServiceTroubleShortText));
    EXPECT_EQ(popup->Count(), 1u) << "another failure keeps the request";
    popup->OnAccept();
    frame->GetModel()->Fire(Logic::Event::FriendAddFailed(Logic::Friend(L"dee@example.org", 0),
                                                          Logic::AlreadySharingText));
    EXPECT_EQ(popup->Count(), 0u);
    EXPECT_FALSE(popup->isVisible());
}

// "View New Photos" where the photos were deleted since: the fetch brings nothing back (batch 0).
// The pop-up lets that owner's new-photo notifications go and closes, and a message says why; a
// fetch that brought photos, or that the user did not ask for, says nothing.
TEST_F(FrameTest, NewPhotosGoneByTheTimeTheyAreViewedAreSaidSo) {
    const auto notification = [](const wchar_t* eid, const wchar_t* owner, const wchar_t* type) {
        Interop::Event event;
        event.SetEid(eid);
        event.SetUid(owner);
        event.SetType(type);
        return Logic::NotifyEvent(event);
    };
    Client::LumivaleTaskbar& tray = *frame->GetTray();
    tray.ShowEventsWindow({notification(L"e1", L"bob@example.org", L"MediaAdded"),
                           notification(L"e2", L"cy@example.org", L"MediaAdded"),
                           notification(L"e3", L"Bob@example.org", L"YouWereRemoved")});
    Client::NotifyEventsWindow* popup = tray.EventsWindow();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->isVisible());

    auto& model = *frame->GetModel();
    model.Fire(Logic::Event::RecordGetUnshownSucceeded(L"bob@example.org", false, 0));
    model.Fire(Logic::Event::RecordGetUnshownSucceeded(L"cy@example.org", true, 4));
    EXPECT_TRUE(tray.MessageWindow() == nullptr || !tray.MessageWindow()->isVisible());
    EXPECT_EQ(popup->Count(), 3u);
    EXPECT_TRUE(popup->isVisible());

    model.Fire(Logic::Event::RecordGetUnshownSucceeded(L"BOB@example.org", true, 0));
    EXPECT_FALSE(popup->isVisible()) << "the pop-up closes";
    EXPECT_EQ(popup->Count(), 2u) << "only bob's new photos went";
    EXPECT_EQ(popup->MessageText(), QStringLiteral("cy@example.org has shared new photos."));
    ASSERT_NE(tray.MessageWindow(), nullptr);
    EXPECT_TRUE(tray.MessageWindow()->isVisible());
    EXPECT_EQ(tray.MessageWindow()->Text(),
              QString::fromWCharArray(Client::LumivaleTaskbar::NewPhotosGoneText));
}

TEST_F(FrameTest, ATipOfABarsButtonLeavesWithTheBars) {
    auto* navigation = frame->findChild<Client::NavigationPanelView*>();
    ASSERT_NE(navigation, nullptr);
    QWidget* next = navigation->Button(Client::NavigationPanelView::Next);
    QToolTip::showText(next->mapToGlobal(QPoint(4, 4)), next->toolTip(), next);
    ASSERT_TRUE(PumpUntil([] { return QToolTip::isVisible(); }));
    emit frame->GetCanvas()->HidePanels();
    // The bar slides away below the window's bottom edge.
    ASSERT_TRUE(PumpUntil([&] { return navigation->y() >= frame->height(); }));
    EXPECT_FALSE(QToolTip::isVisible());
}

// An account without photos: its slideshow scene shows the status message it took over. Through a
// resize, full screen and Escape back, the loop draws it again at the new size (read back from
// the canvas) and then sleeps: a still scene is not drawn again until something changes.
TEST_F(FrameTest, TheStatusMessageStaysDrawnThroughResizesAndTheLoopSleepsOnIt) {
    namespace Render = Engine::Graphics::Render;
    const auto renderer = StartRendering();
    ASSERT_NE(renderer, nullptr);
    const auto model = frame->GetModel();
    model->ShowWelcome();
    // The account's scene over the model without an account's playlist: nothing to show, nothing
    // to ask for.
    model->SetScene(Logic::CreateScene(1, model, 164, 174, 0, 193));
    model->OnSignedIn();
    ASSERT_EQ(model->StatusText(), std::wstring(Client::Model::NoPhotosText));

    // Turns of the loop until it would sleep; the canvas's frame then, and its lit pixels.
    const auto settle = [&](int width) {
        for (int turn = 0; turn < 500 && !frame->IsPaused(); ++turn) {
            loop.RunOnce();
        }
        EXPECT_TRUE(frame->IsPaused()) << "the loop sleeps on a still scene";
        Render::FrameImage shown;
        EXPECT_TRUE(renderer->CopyToImage(shown));
        EXPECT_EQ(shown.Width, width);
        return std::count_if(shown.Pixels.begin(), shown.Pixels.end(),
                             [](std::uint32_t pixel) { return (pixel & 0xFFFFFFu) != 0; });
    };
    const auto width = [&] {
        return static_cast<int>(frame->GetCanvas()->Surface()->width() *
                                frame->GetCanvas()->Surface()->devicePixelRatioF());
    };
    EXPECT_GT(settle(width()), 20000) << "drawn";
    const long long drawn = frame->GetCanvas()->Surface()->FramesDrawn();
    for (int turn = 0; turn < 5; ++turn) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(frame->GetCanvas()->Surface()->FramesDrawn(), drawn) << "no frame while still";

    frame->resize(900, 650);
    ASSERT_TRUE(PumpUntil([&] { return frame->width() == 900; }));
    EXPECT_GT(settle(width()), 20000) << "resized";
    frame->GetModel()->ToggleWindowMode();
    ASSERT_TRUE(PumpUntil([&] { return frame->isFullScreen(); }));
    EXPECT_GT(settle(width()), 20000) << "full screen";
    QTest::keyClick(frame->GetCanvas(), Qt::Key_Escape);
    ASSERT_TRUE(PumpUntil([&] { return !frame->isFullScreen(); }));
    EXPECT_GT(settle(width()), 20000) << "back from full screen";

    Render::SceneManager::instance()->RemoveRenderable(L"Scene");
}

// The canvas shows the scene upright: a picture red in its top half and blue in its bottom half,
// as large as the canvas, is red near the canvas's top edge and blue near its bottom edge in the
// frame the canvas paints (GL's rows, bottom first, turned the right way up) and on the screen.
TEST_F(FrameTest, TheCanvasShowsTheSceneUpright) {
    namespace Render = Engine::Graphics::Render;
    Client::CanvasSurface* surface = frame->GetCanvas()->Surface();
    const auto renderer = StartRendering();
    ASSERT_NE(renderer, nullptr);
    const qreal ratio = surface->devicePixelRatioF();
    const int width = static_cast<int>(surface->width() * ratio);
    const int height = static_cast<int>(surface->height() * ratio);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0xFFFF0000u);
    std::fill(pixels.begin() + static_cast<std::ptrdiff_t>(width) * (height / 2), pixels.end(),
              0xFF0000FFu);
    const auto picture =
        renderer->CreateImageLabel(Render::Bitmap::FromPixels(width, height, pixels.data()), 0, 0);
    auto& scenes = *Render::SceneManager::instance();
    ASSERT_TRUE(scenes.AddRenderable(picture));
    surface->DrawFrame();
    const QImage& shown = surface->Frame();
    ASSERT_EQ(shown.size(), QSize(width, height));
    const auto at = [&](int x, int y) { return shown.pixelColor(x, y).name().toStdString(); };
    for (const int x : {2, width / 2, width - 3}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(at(x, 2), "#ff0000") << "the top row";
        EXPECT_EQ(at(x, height / 2 - 2), "#ff0000") << "above the middle";
        EXPECT_EQ(at(x, height / 2 + 2), "#0000ff") << "below the middle";
        EXPECT_EQ(at(x, height - 3), "#0000ff") << "the bottom row";
    }
    // And so it is on the screen, either side of the middle (the bars lie along the edges).
    const QImage screen = frame->screen()->grabWindow(frame->winId()).toImage();
    for (const auto& [y, colour] :
         {std::pair{height / 2 - 2, "#ff0000"}, {height / 2 + 2, "#0000ff"}}) {
        const QPoint point = surface->mapTo(frame.get(), QPoint(width / 2, y) / ratio);
        EXPECT_EQ(screen.pixelColor(point * screen.devicePixelRatio()).name().toStdString(), colour)
            << "on the screen, y " << y;
    }
    scenes.RemoveRenderable(picture->GetName());
}

// Counts the paints a widget gets and the area they cover, in its own coordinates.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
    ~PaintCounter() override {
        if (widget_ != nullptr) {
            widget_->removeEventFilter(this);
        }
    }
    int Count = 0;
    QRegion Painted;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++Count;
            Painted += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }

private:
    QPointer<QWidget> widget_;
};

// Counts the expose events of a window.
class ExposeCounter : public QObject {
public:
    explicit ExposeCounter(QWindow* window) : window_(window) { window->installEventFilter(this); }
    ~ExposeCounter() override {
        if (window_ != nullptr) {
            window_->removeEventFilter(this);
        }
    }
    int Count = 0;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        Count += event->type() == QEvent::Expose ? 1 : 0;
        return false;
    }

private:
    QPointer<QWindow> window_;
};

int Area(const QRegion& region) {
    int area = 0;
    for (const QRect& rect : region) {
        area += rect.width() * rect.height();
    }
    return area;
}

// The Sign-In view's blinking caret and the navigation bar's turning busy sign over the drawn
// slideshow cost only their own place: no frame of the scene is drawn for them, the canvas under
// them is painted again only around them, and the window is a raster window that is flushed where
// it changed (never composed whole through OpenGL for each change).
TEST_F(FrameTest, ACaretOrASpinnerRepaintsOnlyItsOwnPlace) {
    namespace Render = Engine::Graphics::Render;
    Client::CanvasSurface* surface = frame->GetCanvas()->Surface();
    ASSERT_NE(StartRendering(), nullptr);
    frame->GetModel()->ShowWelcome();
    const auto settle = [&] {
        for (int turn = 0; turn < 500 && !frame->IsPaused(); ++turn) {
            loop.RunOnce();
        }
        QCoreApplication::processEvents();
        return frame->IsPaused();
    };
    ASSERT_TRUE(settle()) << "the welcome picture is drawn and still";
    EXPECT_EQ(frame->windowHandle()->surfaceType(), QSurface::RasterSurface);
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get(), lumivale::test::kHangGuardMs));
    frame->GetController()->OpenLoginWindow();
    auto* login = frame->findChild<Client::LoginView*>();
    ASSERT_NE(login, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return login->isVisible(); }));
    login->Email()->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return login->Email()->hasFocus(); }));
    ASSERT_TRUE(settle());

    const long long drawn = surface->FramesDrawn();
    PaintCounter under(surface);
    PaintCounter caret(login->Email());
    ASSERT_TRUE(PumpUntil([&] { return caret.Count >= 4; })) << "two blinks";
    auto* navigation = frame->findChild<Client::NavigationPanelView*>();
    ASSERT_NE(navigation, nullptr);
    frame->GetModel()->Fire(Logic::Event::NavigateNextPending());
    ASSERT_TRUE(PumpUntil([&] { return navigation->IsBusyShown(); }));
    PaintCounter spinner(const_cast<Client::GdiUIAnimateImpl*>(&navigation->Busy()));
    ASSERT_TRUE(PumpUntil([&] { return spinner.Count >= 10; })) << "ten steps";
    EXPECT_EQ(surface->FramesDrawn(), drawn) << "no frame of the scene";
    EXPECT_LT(Area(under.Painted), surface->width() * surface->height() / 10)
        << "the canvas is painted again only around what changed";
    frame->GetController()->CloseWindow(Logic::ViewId::Login);
    Render::SceneManager::instance()->RemoveRenderable(L"Scene");
}

// Paused for the screensaver, the window draws its one still frame and then none: a window shown
// over it and taken away again (as the screensaver's) only brings the kept frame back on screen.
// A change of the scene while the window is minimised waits until the window is back.
TEST_F(FrameTest, PausedForTheScreensaverTheWindowDrawsNoFrame) {
    namespace Render = Engine::Graphics::Render;
    Client::CanvasSurface* surface = frame->GetCanvas()->Surface();
    const auto renderer = StartRendering();
    ASSERT_NE(renderer, nullptr);
    frame->GetModel()->ShowWelcome();
    for (int turn = 0; turn < 500 && !frame->IsPaused(); ++turn) {
        loop.RunOnce();
    }
    ASSERT_TRUE(frame->IsPaused()) << "the welcome picture is drawn and still";
    const long long playing = surface->FramesDrawn();
    frame->GetModel()->Fire(Logic::Event::ScreenSaverStarted());
    ASSERT_TRUE(renderer->IsPaused());
    EXPECT_EQ(surface->FramesDrawn(), playing + 1) << "one still frame";

    const long long paused = surface->FramesDrawn();
    QWidget cover;
    cover.setGeometry(frame->geometry());
    cover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover, lumivale::test::kHangGuardMs));
    ExposeCounter exposed(frame->windowHandle());
    cover.hide();
    ASSERT_TRUE(PumpUntil([&] { return exposed.Count > 0; })) << "the window is exposed again";
    EXPECT_EQ(surface->FramesDrawn(), paused) << "no frame while paused";
    // What shows is the kept frame.
    const QPoint centre = surface->rect().center();
    const QImage shown = frame->screen()->grabWindow(frame->winId()).toImage();
    const QPoint at = surface->mapTo(frame.get(), centre) * shown.devicePixelRatio();
    const QImage& kept = surface->Frame();
    ASSERT_FALSE(kept.isNull());
    EXPECT_EQ(shown.pixelColor(at), kept.pixelColor(centre * surface->devicePixelRatioF()));

    // A change of the scene while minimised is drawn once the window comes back, not before.
    frame->showMinimized();
    ASSERT_TRUE(frame->isMinimized());
    Render::SceneManager::instance()->Invalidate();
    ASSERT_TRUE(PumpUntil([&] { return !renderer->IsStill(); }));
    for (int turn = 0; turn < 5; ++turn) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(surface->FramesDrawn(), paused) << "nothing drawn while minimised";
    frame->showNormal();
    EXPECT_TRUE(PumpUntil([&] { return surface->FramesDrawn() == paused + 1; }))
        << "drawn once the window is back";
    Render::SceneManager::instance()->RemoveRenderable(L"Scene");
}

}  // namespace

namespace {

// Runs one function as a job; notes when it is gone, run or not.
class NotedJob : public lumivale::test::FunctionJob {
public:
    NotedJob(std::function<void()> work, std::atomic<bool>& gone)
        : FunctionJob(std::move(work)), gone_(gone) {}
    ~NotedJob() override { gone_ = true; }

private:
    std::atomic<bool>& gone_;
};

// Counts the sign-outs, raised on the job thread.
class SignOuts : public Logic::IEventObserver {
public:
    using IEventObserver::OnEvent;
    void OnEvent(const Logic::Event::AccountLogOutSucceeded& /*event*/) override { ++Count; }
    std::atomic<int> Count{0};
};

// "Sign In" in the tray while the sign-in view's sign-in runs (its context is the model's): when
// its job comes, that account is left to sign in, neither signed out nor replaced by the recent
// one.
TEST_F(FrameTest, TheTraysSignInLeavesAnAccountThatIsSigningIn) {
    const auto model = frame->GetModel();
    SignOuts signOuts;
    model->Subscribe(&signOuts);
    auto settings = std::make_shared<Logic::ConfigSection>(
        std::make_shared<Logic::User>(L"ann@example.org", L"secret"));
    const auto signingIn = std::make_shared<Logic::UserContext>(model, settings);
    model->SetUserContext(signingIn);
    frame->GetTray()->Command(Client::Resources::SignIn);
    // Whatever the tray's job queued runs before the second of these two jobs.
    std::atomic<bool> behind{false};
    Client::QueueJob(L"First",
                     [&behind] { Client::QueueJob(L"Second", [&behind] { behind = true; }); });
    ASSERT_TRUE(PumpUntil([&] { return behind.load(); }));
    EXPECT_EQ(signOuts.Count, 0);
    EXPECT_EQ(model->GetUserContext(), signingIn);
    model->Unsubscribe(&signOuts);
    model->ResetUserContext();
}

// The exit's event stops the job queue at once: a job queued behind the running one never
// starts, however long the rest of the exit takes.
TEST_F(FrameTest, TheExitEventStopsTheJobQueue) {
    std::latch running{1};
    std::latch exited{1};
    std::atomic<bool> firstGone{false};
    std::atomic<bool> secondRan{false};
    std::atomic<bool> secondGone{false};
    const auto jobs = Logic::IOReqManager::instance();
    jobs->Add(std::make_shared<NotedJob>(
        [&] {
            running.count_down();
            exited.wait();  // until the window has had the exit
        },
        firstGone));
    jobs->Add(std::make_shared<NotedJob>([&] { secondRan = true; }, secondGone));
    running.wait();
    frame->GetController()->ApplicationExit();  // dispatched here, to the window among others
    exited.count_down();
    ASSERT_TRUE(PumpUntil([&] { return secondGone.load() || secondRan.load(); }));
    EXPECT_FALSE(secondRan) << "a queued job started after the exit";
    EXPECT_TRUE(PumpUntil([&] { return firstGone.load(); }));
}

}  // namespace
