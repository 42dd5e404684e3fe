#pragma once
// The screensaver's one window: the slideshow canvas filling it, the screensaver's model and
// controller, the deferred start (renderer, start-up event, sign-in), the handful of application
// events it acts on, and, while the input rules apply (full screen, not under the desktop's
// screensaver daemon), closing on the first sign of the user: a mouse move of more than 4 pixels
// from where the cursor was at creation, a button, a key, or losing the activation. Closing
// raises ApplicationExit, after whose dispatch the window disposes the controller, signals the
// client and ends the game loop. A still scene is drawn until it is shown and then not again
// until it changes (the loop sleeps meanwhile). While it shows a signed-in account's photos it asks
// every minute whether the service is there and may be used, so that a service gone or whose
// identity cannot be verified is said on screen (the message scene) as soon as the client would
// say it. Signed in, it also checks every minute, as the client's poll does, what the service
// tells no one of: the account's photos deleted or added elsewhere and the photos on screen and
// next that went (Controller::StartPhotoChecks); once the last photo went the welcome picture
// stands for the empty slideshow until photos come again. A sign-in that failed because the
// service could not be reached or verified is tried again once the service is there
// (Client::ServiceWait, shared with the client). Main thread only; events from other threads are
// re-posted (EventObserverWindow).
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QPoint>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "host/event_observer_window.h"
#include "host/game_loop.h"

namespace Logic {
class Controller;
}

namespace Client {
class CanvasSurface;
class ServiceWait;
}  // namespace Client

namespace Engine::Graphics::Render {
class IRenderTarget;
}

namespace Saver {

class Model;

// The screensaver runs the client's frame loop and frame-driver interface (one shared copy).
using CGameLoop = Client::CGameLoop;
using IGameHandler = Client::IGameHandler;

class LVSaverWindow : public QWidget,
                      public Client::IGameHandler,
                      public Client::EventObserverWindow<LVSaverWindow> {
public:
    // inputRules: close on user input and hide the cursor.
    LVSaverWindow(Client::CGameLoop& loop, bool inputRules);
    ~LVSaverWindow() override;

    // How often a signed-in screensaver asks whether the service is there (see above).
    static constexpr int LivenessPollMs = 60000;

    QObject* PostTarget() { return this; }
    // How often a signed-in screensaver checks the account's photos (see above).
    static constexpr int PhotoCheckMs = 60000;

    // Another interval for the poll, at once when it runs.
    void SetLivenessPollMs(int ms);
    // Another interval for the photo checks, from the next sign-in on.
    void SetPhotoCheckMs(int ms) { photoCheckMs_ = ms; }
    std::shared_ptr<Model> GetModel() const { return model_; }
    Client::CanvasSurface* Surface() const { return surface_; }

    // Frames go to that target (the root window) rather than to this window, which stays hidden;
    // before the deferred start.
    void DrawInto(std::shared_ptr<Engine::Graphics::Render::IRenderTarget> target);
    // Notes the cursor and becomes the loop's frame driver (the window's creation).
    void OnCreate();
    // The deferred start, run once the loop runs.
    void OnDeferredInit();
    // Pauses the renderer and raises ApplicationExit (the window's close message).
    void OnClose();
    // Queues OnClose.
    void PostClose();

    // Also true while the scene shown is still.
    bool IsPaused() override;
    void Tick() override;

    using IEventObserver::OnEvent;
    void OnEvent(const Logic::Event::ApplicationStartup& event) override;
    void OnEvent(const Logic::Event::ApplicationExit& event) override;
    void OnEvent(const Logic::Event::ApplicationClose& event) override;
    void OnEvent(const Logic::Event::ConnectionStateChangedEvent& event) override;
    void OnEvent(const Logic::Event::AccountLogInStarted& event) override;
    void OnEvent(const Logic::Event::AccountLogInSucceeded& event) override;
    void OnEvent(const Logic::Event::AccountLogInFailed& event) override;
    void OnEvent(const Logic::Event::AccountLogOutSucceeded& event) override;
    void OnEvent(const Logic::Event::RecordStreamGetSucceeded& event) override;
    void OnEvent(const Logic::Event::RecordStreamGetFailed& event) override;
    void OnEvent(const Logic::Event::RecordsGone& event) override;
    void OnEvent(const Logic::Event::RecordsAdded& event) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // The work of ApplicationExit, run after its dispatch: disposes the controller (which joins
    // the job threads), signals the client and destroys the window.
    void FinishExit();
    // Ends the window: no more frames, the loop quits with 0.
    void Destroy();
    // The renderer cannot be bound or started: its text in a message box, then Destroy.
    void OnRendererFailed(const std::wstring& text);
    bool InSaverMode() const;

    Client::CGameLoop& loop_;
    const bool inputRules_;
    QPoint startCursor_;
    bool activated_ = false;
    bool destroyed_ = false;
    // The loop last found the scene still (logged as it becomes so).
    bool still_ = false;
    // Frames drawn, and the time since the first (logged at the end).
    long framesDrawn_ = 0;
    QElapsedTimer sinceFirstFrame_;
    Client::CanvasSurface* surface_ = nullptr;
    std::shared_ptr<Engine::Graphics::Render::IRenderTarget> target_;
    std::shared_ptr<Model> model_;
    std::shared_ptr<Logic::Controller> controller_;
    QBasicTimer liveness_;
    int livenessMs_ = LivenessPollMs;
    int photoCheckMs_ = PhotoCheckMs;
    // An account is signed in (its sign-in succeeded, and none started since).
    bool signedIn_ = false;
    // A sign-in failed for want of the service waits for it and signs in again.
    std::unique_ptr<Client::ServiceWait> serviceWait_;
};

}  // namespace Saver
