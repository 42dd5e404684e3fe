#include "client/main_frame.h"

#include <QAbstractEventDispatcher>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <chrono>
#include <thread>

#include "client/canvas_view.h"
#include "client/model.h"
#include "client/tray.h"
#include "client/update_context.h"
#include "client/views/guest_login_fail_view.h"
#include "client/views/invite_view.h"
#include "client/views/login_view.h"
#include "client/views/my/my_lumivale_view.h"
#include "client/views/navigation_panel_view.h"
#include "client/views/photo_filter_view.h"
#include "client/views/register_view.h"
#include "client/views/reset_password_view.h"
#include "client/views/top_toolbar_view.h"
#include "client/window_state.h"
#include "core/exceptions.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "engine/graphics/render_center.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/scene_manager.h"
#include "host/canvas_surface.h"
#include "host/handed_over.h"
#include "host/instance_channel.h"
#include "host/service_wait.h"
#include "host/startup.h"
#include "logic/account/jobs/controller.h"
#include "logic/store/app_registry.h"

namespace Client {
namespace {

using Engine::Graphics::Render::RenderCenter;
using Engine::Graphics::Render::SceneManager;

const wchar_t* TrueFalse(bool value) {
    return value ? L"TRUE" : L"FALSE";
}

}  // namespace

const wchar_t* ResumeRefusal(const ResumeConditions& c) {
    if (c.HasRenderer && !c.RendererPaused) {
        return L"MainFrame::ResumeGameLoop(FALSE: App is already resumed.)";
    }
    if (!c.Visible) {
        return L"MainFrame::ResumeGameLoop(FALSE: Application Window is NOT visible.)";
    }
    if (!c.Foreground) {
        return L"MainFrame::ResumeGameLoop(FALSE: Application Window is NOT foreground.)";
    }
    if (c.Minimized) {
        return L"MainFrame::ResumeGameLoop(FALSE: Application Window is Iconic (Minimized).)";
    }
    if (c.OverlayOpen) {
        return L"MainFrame::ResumeGameLoop(FALSE: Some app window is active.)";
    }
    if (c.ContextEmpty) {
        return L"MainFrame::ResumeGameLoop(FALSE: Context is empty -- it is impossible to resume "
               L"the game loop.)";
    }
    return nullptr;
}

MainFrame::MainFrame(CGameLoop& loop, bool trayAvailable)
    : loop_(loop),
      trayAvailable_(trayAvailable),
      sleep_([](std::int32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }) {
    setObjectName(QStringLiteral("Lumivale_Main_Frame"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(750, 580);
    model_ = std::make_shared<Model>();
    // View My Photos and the like read a large account's photos off the interface thread.
    model_->ChangeFiltersOffThisThread();
    controller_ = std::make_shared<Logic::Controller>(model_);
    serviceWait_ = std::make_unique<ServiceWait>(model_, controller_);
    tray_ = std::make_unique<LumivaleTaskbar>(controller_, model_);
    canvas_ = new CanvasView(model_, controller_, this);
    // The service back, the remembered account's sign-in would close the view the user works in.
    serviceWait_->HoldWhile(
        [canvas = QPointer<CanvasView>(canvas_)] { return canvas && canvas->IsUserAtWork(); });
    auto* login = new LoginView(model_, controller_);
    // Closed once the service is back, the sign-in view lets the held sign-in follow.
    login->SetSignInWaits(
        [wait = QPointer<ServiceWait>(serviceWait_.get())] { return wait && wait->HoldsSignIn(); });
    canvas_->SetOverlay(Overlay::Login, login);
    canvas_->SetOverlay(Overlay::GuestLoginFail, new GuestLoginFailView(model_, controller_));
    canvas_->SetOverlay(Overlay::Register, new RegisterView(model_, controller_));
    canvas_->SetOverlay(Overlay::ResetPassword, new ResetPasswordView(model_, controller_));
    canvas_->SetOverlay(Overlay::Invite, new InviteView(model_, controller_));
    canvas_->SetOverlay(Overlay::MyLumivale, new MyLumivaleView(model_, controller_));
    toolbar_ = new TopToolbarView(model_, controller_, this);
    navigation_ = new NavigationPanelView(model_, controller_, this);
    filterBar_ = new PhotoFilterView(model_, controller_, this);
    model_->Subscribe(this);
    update_ = std::make_shared<UpdateContext>(model_, controller_);
    model_->SetUpdateContext(update_);
    SimpleView::model_ = model_;
    SimpleView::controller_ = controller_;
    connect(
        canvas_, &CanvasView::HidePanels, this, [this] { OnShowPanels(false); },
        Qt::QueuedConnection);
    connect(
        canvas_, &CanvasView::ShowPanels, this, [this] { OnShowPanels(true); },
        Qt::QueuedConnection);
    loop_.SetHandler(this);
    // A still scene is not drawn again until something changes; a change made on another thread
    // wakes the loop, which then sees it, and is drawn also while the loop is paused (one redraw
    // posted at a time). The handler goes (under the scene manager's lock) before the window does.
    SceneManager::instance()->SetChangeHandler(
        [this, dispatcher = QAbstractEventDispatcher::instance()] {
            if (!pausedRedrawPosted_.exchange(true)) {
                QMetaObject::invokeMethod(this, HandedOver([this] { RedrawIfPaused(); }),
                                          Qt::QueuedConnection);
            }
            dispatcher->wakeUp();
        });
    if (trayAvailable_) {
        tray_->Create(this);
    }
}

MainFrame::~MainFrame() {
    // A filter change still being read ends here, so its helper never holds the model last.
    model_->StopFilterChanges();
    SceneManager::instance()->SetChangeHandler(nullptr);
    loop_.SetHandler(nullptr);
    model_->Unsubscribe(this);
    // This window ends its own children here, earlier than QWidget's destructor would: the
    // canvas's GL surface must go while the renderer still holds the window (the renderer frees
    // its GL objects in the surface's context as that context goes), and every view must be gone
    // before the renderer, the controller and the update context are let go. The bars go first,
    // the canvas last.
    delete filterBar_;
    delete navigation_;
    delete toolbar_;
    delete canvas_;
    tray_.reset();
    RenderCenter::instance()->ReleaseWindow();
    controller_.reset();
    update_.reset();
}

void MainFrame::CreateWindowFromState(const WindowState& state) {
    const WindowPlacement& p = state.Placement;
    setGeometry(p.Left, p.Top, p.Right - p.Left, p.Bottom - p.Top);
    if (state.Fullscreen) {
        setWindowState(windowState() | Qt::WindowFullScreen);
    }
    setWindowTitle(QStringLiteral("Lumivale"));
}

void MainFrame::OnRendererFailed(const std::wstring& text) {
    QMessageBox::critical(this, QStringLiteral("Lumivale"), QString::fromStdWString(text));
    Destroy();
}

void MainFrame::OnDeferredInit() {
    try {
        RenderCenter::instance()->AssignWindow(canvas_->Surface()->CreateTarget());
    } catch (const core::graphics::graphics_exception& e) {
        OnRendererFailed(core::utf8_to_wide(e.what()));
        return;
    }
    // From the first frame until the account's first photo: the welcome picture.
    model_->ShowWelcome();
    ResumeGameLoop();
    // A renderer that cannot start later (the window was hidden at first) ends the program the
    // same way, once the frame being drawn is over.
    if (auto renderer = RenderCenter::instance()->GetRenderer()) {
        renderer->SetFailureHandler([this](const std::wstring& text) {
            QMetaObject::invokeMethod(
                this, [this, text] { OnRendererFailed(text); }, Qt::QueuedConnection);
        });
    }
    LayoutPanels();
    // The first saved state: the window as created, with the full-screen flag it was created
    // with, so a full-screen start keeps the stored windowed placement.
    auto state = std::make_shared<ApplicationState>();
    state->State = GetWindowState(*this);
    if (isFullScreen()) {
        WindowState stored{};
        ReadWindowState(*Logic::AppRegistry::instance(), stored);
        state->State.Placement = stored.Placement;
        state->State.Fullscreen = true;
    }
    model_->PushState(state);
    controller_->ApplicationStartup();
    QueueStartupSignIn(model_, controller_);
}

void MainFrame::OnInstanceMessage(const QString& message) {
    if (message == QLatin1String(ShowMessage)) {
        // A second start: the window comes back as from the tray, also when minimised.
        DoRestoreWindow();
        tray_->DisableOpen();
    } else if (message == QLatin1String(RunScreenSaverMessage)) {
        core::log::write(4,
                         L"MainFrame::OnRunScreenSaver -- WM_CUSTOM_MESSAGE received "
                         L"(SCREENSAVER_STARTED).");
        controller_->ScreenSaverStarted();
    } else if (message == QLatin1String(TermScreenSaverMessage)) {
        core::log::write(4,
                         L"MainFrame::OnRunScreenSaver -- WM_CUSTOM_MESSAGE received "
                         L"(SCREENSAVER_STOPPED).");
        controller_->ScreenSaverStopped();
    }
}

bool MainFrame::IsPaused() {
    // A still scene costs nothing: the loop sleeps until an event or a change of the scene.
    auto renderer = RenderCenter::instance()->GetRenderer();
    return !renderer || renderer->IsPaused() || renderer->IsStill();
}

void MainFrame::Tick() {
    auto& center = *RenderCenter::instance();
    if (!center.GetRenderer()) {
        return;
    }
    PaceFrame(center, sleep_, [this] { canvas_->Surface()->DrawFrame(); });
}

void MainFrame::RedrawIfPaused() {
    pausedRedrawPosted_ = false;
    auto renderer = RenderCenter::instance()->GetRenderer();
    if (renderer && renderer->IsPaused() && canvas_ != nullptr && !destroyed_) {
        // The scene as it is now, once (behind another window too: the window shows it).
        canvas_->Surface()->DrawFrame();
    }
}

bool MainFrame::PauseGameLoop() {
    core::log::write(4, L"Try MainFrame::PauseGameLoop.");
    auto renderer = RenderCenter::instance()->GetRenderer();
    if (!renderer || renderer->IsPaused()) {
        core::log::write(4, L"MainFrame::PauseGameLoop(FALSE: App is already paused.)");
        return false;
    }
    const bool paused = renderer->Pause();
    core::log::write(4, std::wstring(L"MainFrame::PauseGameLoop(") + TrueFalse(paused) + L")");
    if (paused) {
        model_->RenderPaused();
        // One still frame: a cross-fade under way ends on its incoming slide.
        canvas_->Surface()->DrawFrame();
    }
    return paused;
}

bool MainFrame::ResumeGameLoop() {
    core::log::write(4, L"Try MainFrame::ResumeGameLoop.");
    auto renderer = RenderCenter::instance()->GetRenderer();
    ResumeConditions c;
    c.HasRenderer = renderer != nullptr;
    c.RendererPaused = renderer && renderer->IsPaused();
    c.Visible = isVisible();
    c.Foreground = isActiveWindow();
    c.Minimized = isMinimized();
    c.OverlayOpen = canvas_->OpenCount() != 0;
    // The program's own welcome or message scene is something to draw without an account.
    c.ContextEmpty = model_->IsContextEmpty() && model_->GetOwnSceneType() == 0;
    if (const wchar_t* refusal = ResumeRefusal(c)) {
        core::log::write(4, refusal);
        return false;
    }
    const bool resumed = renderer && renderer->Resume();
    core::log::write(4, std::wstring(L"MainFrame::ResumeGameLoop(") + TrueFalse(resumed) + L").");
    if (resumed) {
        model_->RenderResumed();
        raise();
    }
    return resumed;
}

void MainFrame::DoUpdateWindowState() {
    auto state = model_->RestoreState();
    if (!state) {
        return;
    }
    if (!state->State.Fullscreen) {
        state->State.Placement = GetWindowState(*this).Placement;
    }
    core::log::write(4, L"MainFrame::DoUpdateWindowState");
}

void MainFrame::SaveWindowState() {
    DoUpdateWindowState();
    // Also while full screen: the windowed placement is kept and the flag written, so the next
    // start opens full screen and leaves it to the remembered window.
    if (auto state = model_->RestoreState()) {
        WriteWindowState(*Logic::AppRegistry::instance(), state->State);
    }
}

void MainFrame::GoToFullscreenMode() {
    core::log::write(4, L"MainFrame::GoToFullscreenMode.");
    showFullScreen();
    raise();
    activateWindow();
}

void MainFrame::GoToWindowedMode() {
    core::log::write(4, L"MainFrame::GoToWindowedMode.");
    auto state = model_->RestoreState();
    if (!state) {
        return;
    }
    WindowPlacement placement = state->State.Placement;
    placement.ShowCommand = ShowRestore;
    SetWindowPlacement(*this, placement);
    show();
    activateWindow();
}

void MainFrame::DoRestoreWindow() {
    // Before the first recorded state the window is restored as a window.
    auto state = model_->RestoreState();
    if (state && state->State.Fullscreen) {
        GoToFullscreenMode();
    } else {
        // The window keeps the place and size the user gave it (also while hidden or
        // minimised); only leaving full screen goes back to the recorded placement.
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
        activateWindow();
    }
    core::log::write(4, L"MainFrame::DoRestoreWindow.");
    ResumeGameLoop();
}

void MainFrame::Destroy() {
    if (destroyed_) {
        return;
    }
    destroyed_ = true;
    serviceWait_->Stop();
    PauseGameLoop();
    SaveWindowState();
    tray_->Remove();
    hide();
    loop_.Quit(0);
}

void MainFrame::OnExitSizeMove() {
    core::log::write(4, L"MainFrame::OnExitSizeMove");
    ResumeGameLoop();
    DoUpdateWindowState();
    if (auto renderer = RenderCenter::instance()->GetRenderer()) {
        renderer->RequestReset();
    }
}

void MainFrame::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (!trayAvailable_) {
        // Without a tray there is no way back to a hidden window: closing ends the program.
        controller_->ApplicationExit();
        return;
    }
    PauseGameLoop();
    SaveWindowState();
    hide();
    tray_->EnableOpen();
}

void MainFrame::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        core::log::write(4, std::wstring(L"MainFrame::OnActivateApp [IsActivated: '") +
                                TrueFalse(isActiveWindow()) + L"']");
        if (isActiveWindow()) {
            ResumeGameLoop();
        } else {
            PauseGameLoop();
        }
    } else if (event->type() == QEvent::WindowStateChange) {
        if (isMinimized()) {
            PauseGameLoop();
            tray_->EnableOpen();
        } else {
            ResumeGameLoop();
            tray_->DisableOpen();
            if (auto renderer = RenderCenter::instance()->GetRenderer()) {
                renderer->RequestReset();
            }
        }
    }
    QWidget::changeEvent(event);
}

void MainFrame::resizeEvent(QResizeEvent* event) {
    LayoutPanels();
    if (auto renderer = RenderCenter::instance()->GetRenderer()) {
        renderer->RequestReset();
    }
    QWidget::resizeEvent(event);
}

void MainFrame::keyPressEvent(QKeyEvent* event) {
    // Escape that no overlay took leaves full screen, as a double click on the picture does. On
    // the press: an overlay that Escape closes is gone by the release.
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat() && canvas_->OpenCount() == 0) {
        const auto state = model_->RestoreState();
        if (state && state->State.Fullscreen) {
            controller_->ApplicationToggleWindowMode();
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void MainFrame::keyReleaseEvent(QKeyEvent* event) {
    // The one route of the slideshow keys: a key release that no overlay took.
    if (!event->isAutoRepeat() && canvas_->OpenCount() == 0) {
        canvas_->OnKey(event->key());
    }
    QWidget::keyReleaseEvent(event);
}

void MainFrame::OnShowPanels(bool show) {
    core::log::write(4, show ? L"MainFrame::OnShowPanels." : L"MainFrame::OnHidePanels.");
    model_->PanelsShown = show;
    if (!show) {
        // A tip of a bar's button goes with the bar.
        QToolTip::hideText();
    }
    if (slideTimer_ == 0) {
        slideTimer_ = startTimer(30);
    }
    if (!isVisible()) {
        FinishSlide();
    }
}

void MainFrame::timerEvent(QTimerEvent* event) {
    if (event->timerId() == slideTimer_) {
        if (isVisible()) {
            LayoutPanels();
        } else {
            FinishSlide();
        }
    }
}

void MainFrame::FinishSlide() {
    // Nobody sees a hidden window's bars slide: they go to where the slide ends at once (the
    // longest slide takes a few dozen steps), and the timer stops.
    for (int step = 0; slideTimer_ != 0 && step < 1000; ++step) {
        LayoutPanels();
    }
}

void MainFrame::RelayoutAndRepaint() {
    LayoutPanels();
    update();
}

}  // namespace Client
