#include "saver/saver_window.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

#include "core/exceptions.h"
#include "core/format.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "engine/graphics/render_center.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/scene_manager.h"
#include "host/canvas_surface.h"
#include "host/handed_over.h"
#include "host/service_wait.h"
#include "host/startup.h"
#include "logic/account/context/connection_text.h"
#include "logic/account/jobs/controller.h"
#include "logic/account/jobs/io_req_scheduler.h"
#include "saver/client_signal.h"
#include "saver/model.h"
#include "saver/saver_mode.h"

namespace Saver {
namespace {

using Engine::Graphics::Render::RenderCenter;
using Engine::Graphics::Render::SceneManager;

// Scene types of the screensaver's own scenes.
constexpr int SignInMessageScene = 3;
constexpr int ConnectMessageScene = 4;
constexpr int WelcomeScene = 5;
// Why the service is not in use or the sign-in stopped (connection_text.h).
constexpr int ReasonMessageScene = 6;

// The mouse may drift this far from where it was at creation, on each axis.
constexpr int MouseSlack = 4;

}  // namespace

LVSaverWindow::LVSaverWindow(Client::CGameLoop& loop, bool inputRules)
    : loop_(loop),
      inputRules_(inputRules),
      model_(std::make_shared<Model>()),
      controller_(std::make_shared<Logic::Controller>(model_)),
      serviceWait_(std::make_unique<Client::ServiceWait>(model_, controller_)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    surface_ = new Client::CanvasSurface(this);
    layout->addWidget(surface_);
    model_->Subscribe(this);
    if (inputRules_) {
        setMouseTracking(true);
        surface_->setMouseTracking(true);
        setCursor(Qt::BlankCursor);
        surface_->setCursor(Qt::BlankCursor);
        qApp->installEventFilter(this);
    }
    OnCreate();
}

LVSaverWindow::~LVSaverWindow() {
    qApp->removeEventFilter(this);
    SceneManager::instance()->SetChangeHandler(nullptr);
    model_->Unsubscribe(this);
    if (loop_.GetHandler() == this) {
        loop_.SetHandler(nullptr);
    }
}

void LVSaverWindow::OnCreate() {
    core::log::write(4, L"OnCreate [ExitOnTouch: TRUE].");
    startCursor_ = QCursor::pos();
    loop_.SetHandler(this);
    // A still scene is not drawn again until something changes; a change made on another thread
    // wakes the loop, which then sees it. The handler is taken away (under the scene manager's
    // lock) before the window and the application go.
    SceneManager::instance()->SetChangeHandler(
        [dispatcher = QAbstractEventDispatcher::instance()] { dispatcher->wakeUp(); });
}

bool LVSaverWindow::InSaverMode() const {
    return GetSaverMode() == Mode::Saver;
}

void LVSaverWindow::DrawInto(std::shared_ptr<Engine::Graphics::Render::IRenderTarget> target) {
    target_ = std::move(target);
}

void LVSaverWindow::OnDeferredInit() {
    if (destroyed_) {
        return;  // stopped before the loop ran
    }
    try {
        RenderCenter::instance()->AssignWindow(target_ ? target_ : surface_->CreateTarget());
    } catch (const core::graphics::graphics_exception& e) {
        OnRendererFailed(core::utf8_to_wide(e.what()));
        return;
    }
    controller_->ApplicationStartup();
    if (auto renderer = RenderCenter::instance()->GetRenderer()) {
        // A renderer that cannot start later ends the screensaver the same way, once the frame
        // being drawn is over.
        renderer->SetFailureHandler([this](const std::wstring& text) {
            QMetaObject::invokeMethod(
                this, [this, text] { OnRendererFailed(text); }, Qt::QueuedConnection);
        });
        renderer->Resume();
    }
    model_->RenderResumed();
    Client::QueueStartupSignIn(model_, controller_);
}

void LVSaverWindow::OnRendererFailed(const std::wstring& text) {
    QMessageBox::critical(this, QStringLiteral("Lumivale"), QString::fromStdWString(text));
    Destroy();
}

void LVSaverWindow::PostClose() {
    // Asked from a signal's or a connection's thread as well as this one.
    QMetaObject::invokeMethod(this, Client::HandedOver([this] { OnClose(); }),
                              Qt::QueuedConnection);
}

void LVSaverWindow::OnClose() {
    if (destroyed_) {
        return;
    }
    core::log::write(4, L"LVSaverWindow::OnClose.");
    if (auto renderer = RenderCenter::instance()->GetRenderer()) {
        renderer->Pause();
    }
    controller_->ApplicationExit();
}

void LVSaverWindow::closeEvent(QCloseEvent* event) {
    // The window ends only through ApplicationExit.
    event->ignore();
    OnClose();
}

void LVSaverWindow::Destroy() {
    if (destroyed_) {
        return;
    }
    destroyed_ = true;
    core::log::write(4, L"LVSaverWindow::OnDestroy.");
    core::log::write(
        4, core::format(L"LVSaverWindow: %ld frames drawn in %ld ms since the first.", framesDrawn_,
                        framesDrawn_ > 0 ? static_cast<long>(sinceFirstFrame_.elapsed()) : 0L));
    core::log::write(4, L"CSaverWindowImpl::OnDestroy.");
    qApp->removeEventFilter(this);
    serviceWait_->Stop();
    SceneManager::instance()->SetChangeHandler(nullptr);
    loop_.SetHandler(nullptr);
    hide();
    loop_.Quit(0);
}

bool LVSaverWindow::IsPaused() {
    // A still scene costs nothing: the loop sleeps until an event or a change of the scene.
    auto renderer = RenderCenter::instance()->GetRenderer();
    if (destroyed_ || !renderer || renderer->IsPaused()) {
        return true;
    }
    const bool still = renderer->IsStill();
    if (still != still_) {
        still_ = still;
        if (still) {
            core::log::write(4, L"LVSaverWindow: The scene is still; no frame until it changes.");
        }
    }
    return still;
}

void LVSaverWindow::Tick() {
    auto& center = *RenderCenter::instance();
    if (!center.GetRenderer()) {
        return;
    }
    Client::PaceFrame(
        center, [](std::int32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); },
        [this, &center] {
            if (framesDrawn_++ == 0) {
                sinceFirstFrame_.start();
            }
            if (!target_) {
                surface_->DrawFrame();
            } else if (auto renderer = center.GetRenderer()) {
                renderer->Render();
            }
        });
}

bool LVSaverWindow::eventFilter(QObject* watched, QEvent* event) {
    if (!inputRules_ || destroyed_) {
        return false;
    }
    const auto close = [this](const wchar_t* line) {
        core::log::write(4, line);
        PostClose();
    };
    switch (event->type()) {
        case QEvent::MouseMove: {
            const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            if (std::abs(at.x() - startCursor_.x()) > MouseSlack ||
                std::abs(at.y() - startCursor_.y()) > MouseSlack) {
                close(L"OnMouseMove (Post WM_CLOSE).");
            }
            break;
        }
        case QEvent::MouseButtonPress:
            switch (static_cast<QMouseEvent*>(event)->button()) {
                case Qt::LeftButton:
                    close(L"OnLButtonDown (Post WM_CLOSE).");
                    break;
                case Qt::MiddleButton:
                    close(L"OnMButtonDown (Post WM_CLOSE).");
                    break;
                case Qt::RightButton:
                    close(L"OnRButtonDown (Post WM_CLOSE).");
                    break;
                default:
                    break;
            }
            break;
        case QEvent::KeyPress:
            close(L"OnKeyDown (Post WM_CLOSE).");
            break;
        case QEvent::KeyRelease:
            close(L"OnKeyUp (Post WM_CLOSE).");
            break;
        case QEvent::WindowActivate:
            if (watched == this) {
                activated_ = true;
            }
            break;
        case QEvent::WindowDeactivate:
            // Losing the activation it once had (not a minimised window's) ends the screensaver.
            if (watched == this && activated_ && !isMinimized()) {
                close(L"OnActivate (Post WM_CLOSE).");
            }
            break;
        default:
            break;
    }
    return false;
}

void LVSaverWindow::OnEvent(const Logic::Event::ApplicationStartup& event) {
    if (Repost(event)) {
        return;
    }
    if (InSaverMode()) {
        SignalSaverStartup();
    }
}

void LVSaverWindow::OnEvent(const Logic::Event::ApplicationExit& event) {
    if (Repost(event)) {
        return;
    }
    // The exit has begun: no queued job starts and the running one makes no further attempt.
    // The dispatch delivering this event holds the dispatcher's lock, which a job thread may be
    // waiting for (an account context released there leaves the dispatcher): the job threads
    // are joined once the dispatch is over.
    Logic::BeginJobThreadsShutdown();
    QMetaObject::invokeMethod(
        this, [this] { FinishExit(); }, Qt::QueuedConnection);
}

void LVSaverWindow::FinishExit() {
    if (destroyed_) {
        return;
    }
    liveness_.stop();
    serviceWait_->Stop();
    controller_->Dispose();
    if (InSaverMode()) {
        SignalSaverShutdown();
    }
    Destroy();
}

void LVSaverWindow::OnEvent(const Logic::Event::ApplicationClose& event) {
    if (Repost(event)) {
        return;
    }
    PostClose();
}

void LVSaverWindow::OnEvent(const Logic::Event::ConnectionStateChangedEvent& event) {
    if (Repost(event) || !InSaverMode()) {
        return;
    }
    // The service a sign-in failed for is there again: the sign-in runs again, and its start
    // puts the welcome picture in place of the message.
    const bool signingInAgain = serviceWait_->OnConnectionChanged(event.GetIsConnected());
    if (!event.GetIsConnected()) {
        // A service whose certificate did not verify is said to be so, not to be offline.
        model_->SetSceneType(Logic::NotConnectedReason(*model_).empty() ? ConnectMessageScene
                                                                        : ReasonMessageScene);
    } else if (signingInAgain) {
        return;
    } else if (model_->GetSceneType() == ConnectMessageScene ||
               model_->GetSceneType() == ReasonMessageScene) {
        // Back online: the account's slideshow replaces the "connect" message again.
        model_->ShowAccountScene();
    }
}

void LVSaverWindow::OnEvent(const Logic::Event::AccountLogInStarted& event) {
    if (Repost(event)) {
        return;
    }
    if (std::exchange(signedIn_, false)) {
        controller_->StopTimers();  // the checks of the account signed in before
    }
    if (InSaverMode()) {
        serviceWait_->Stop();
        model_->SetSceneType(WelcomeScene);
    }
}

void LVSaverWindow::OnEvent(const Logic::Event::AccountLogInSucceeded& event) {
    if (Repost(event)) {
        return;
    }
    // A message scene left from before this sign-in gives way to the account's slideshow.
    if (InSaverMode() && model_->GetSceneType() != WelcomeScene) {
        model_->ShowAccountScene();
    }
    if (InSaverMode()) {
        serviceWait_->Stop();
        liveness_.start(livenessMs_, this);
    }
    signedIn_ = true;
    // No client may run to tell the store of photos deleted elsewhere: the screensaver asks.
    controller_->StartPhotoChecks(std::chrono::milliseconds(photoCheckMs_));
    controller_->NavigateStart();
}

void LVSaverWindow::SetLivenessPollMs(int ms) {
    livenessMs_ = ms;
    if (liveness_.isActive()) {
        liveness_.start(livenessMs_, this);
    }
}

void LVSaverWindow::timerEvent(QTimerEvent* event) {
    if (event->timerId() != liveness_.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    if (destroyed_) {
        return;
    }
    // Signed in, it asks while connected only: once not, the account context's own poll asks
    // until it is back.
    if (model_->IsConnected() && !model_->IsContextEmpty()) {
        controller_->IsAlive();
    }
}

void LVSaverWindow::OnEvent(const Logic::Event::AccountLogInFailed& event) {
    if (Repost(event)) {
        return;
    }
    // A sign-in stopped for a reason the user should read shows it. Otherwise the dropped
    // account context took the scene on screen with it, the welcome picture too when it came up
    // after the context: the picture shown while signing in stays.
    if (std::exchange(signedIn_, false)) {
        controller_->StopTimers();  // the checks of the account signed in before
    }
    if (!InSaverMode()) {
        return;
    }
    // The service could not be reached or its identity could not be verified: once it is there,
    // the sign-in runs again.
    if (serviceWait_->OnSignInFailed(event.GetLogin())) {
        liveness_.stop();
    }
    if (!model_->GetSignInRefusal().empty()) {
        model_->SetSceneType(ReasonMessageScene);
    } else {
        model_->ShowSceneTypeAgain();
    }
}

void LVSaverWindow::OnEvent(const Logic::Event::AccountLogOutSucceeded& event) {
    if (Repost(event)) {
        return;
    }
    if (InSaverMode()) {
        model_->SetSceneType(SignInMessageScene);
    }
}

void LVSaverWindow::OnEvent(const Logic::Event::RecordStreamGetSucceeded& event) {
    if (Repost(event)) {
        return;
    }
    model_->OnRecordStreamReady(event.GetStream());
}

void LVSaverWindow::OnEvent(const Logic::Event::RecordStreamGetFailed& event) {
    if (Repost(event)) {
        return;
    }
    model_->OnRecordStreamFailed(event.GetStream());
}

void LVSaverWindow::OnEvent(const Logic::Event::RecordsGone& event) {
    if (Repost(event)) {
        return;
    }
    if (signedIn_) {
        model_->ShowNoPhotosScene();
    }
}

void LVSaverWindow::OnEvent(const Logic::Event::RecordsAdded& event) {
    if (Repost(event)) {
        return;
    }
    if (signedIn_) {
        model_->ShowPhotosAgain();
    }
}

}  // namespace Saver
