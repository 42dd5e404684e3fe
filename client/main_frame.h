#pragma once
// The client's one top-level window and the owner of everything it shows: the model, the
// controller, the tray, the update context, the slideshow canvas and the toolbar, navigation and
// filter bars around it. It drives the game loop's frames, decides when rendering pauses and
// resumes, lays out and slides the bars, switches between windowed and full screen on its screen
// (Escape that no overlay takes leaves full screen), hides instead of closing (or exits when the
// desktop has no tray), answers the other processes' messages and runs the deferred start-up that
// binds the renderer and signs in; a sign-in that failed for want of the service signs in again
// once the service is there (ServiceWait), though not while the user works in an open view.
// Interface thread; its event handlers re-post themselves there.
#include <QWidget>
#include <atomic>
#include <memory>

#include "client/simple_view.h"
#include "host/game_loop.h"

namespace Client {

class CanvasView;
class LumivaleTaskbar;
class ServiceWait;
class PhotoFilterView;
class UpdateContext;
struct WindowState;

// Why a resume is refused (the first failing test), or null when it may go ahead.
struct ResumeConditions {
    bool HasRenderer = false;
    bool RendererPaused = false;
    bool Visible = false;
    bool Foreground = false;
    bool Minimized = false;
    bool OverlayOpen = false;
    bool ContextEmpty = true;
};
const wchar_t* ResumeRefusal(const ResumeConditions& conditions);

// One step of the bar slide: both offsets move on by 2 up to their limits (toolbar height, 48);
// true when both arrived in this step (an offset arrives only in a step that would pass its limit).
bool SlideStep(int& top, int& bottom, int toolbarHeight);

// The top-level window; owns the model, controller, tray, canvas and bars. Interface thread.
class MainFrame : public QWidget, public SimpleView, public IGameHandler {
    Q_OBJECT
public:
    MainFrame(CGameLoop& loop, bool trayAvailable);
    ~MainFrame() override;

    QObject* PostTarget() override { return this; }
    std::shared_ptr<Model> GetModel() const { return model_; }
    std::shared_ptr<Logic::Controller> GetController() const { return controller_; }
    CanvasView* GetCanvas() const { return canvas_; }
    LumivaleTaskbar* GetTray() const { return tray_.get(); }
    // The wait of a start-up sign-in that failed for want of the service.
    ServiceWait& GetServiceWait() const { return *serviceWait_; }

    // Creates the window windowed or full screen from the stored state.
    void CreateWindowFromState(const WindowState& state);
    // The deferred start-up (bind the renderer, record the state, start-up event, sign in).
    void OnDeferredInit();
    // A second client or the screensaver sent a message.
    void OnInstanceMessage(const QString& message);

    bool PauseGameLoop();
    bool ResumeGameLoop();
    void LayoutPanels();
    void DoUpdateWindowState();
    void SaveWindowState();
    void DoRestoreWindow();
    void GoToWindowedMode();
    void GoToFullscreenMode();
    // Ends the program: pauses, saves, removes the tray icon and ends the loop with 0.
    void Destroy();

    // IGameHandler.
    bool IsPaused() override;
    void Tick() override;
    void SetFrameSleep(FrameSleep sleep) { sleep_ = std::move(sleep); }

    using IEventObserver::OnEvent;
    void OnEvent(const Logic::Event::ApplicationStartup& event) override;
    void OnEvent(const Logic::Event::ApplicationExit& event) override;
    void OnEvent(const Logic::Event::ApplicationClose& event) override;
    void OnEvent(const Logic::Event::ApplicationRestoreWindow& event) override;
    void OnEvent(const Logic::Event::ApplicationToggleWindowMode& event) override;
    void OnEvent(const Logic::Event::ConnectionStateChangedEvent& event) override;
    void OnEvent(const Logic::Event::ScreenSaverStarted& event) override;
    void OnEvent(const Logic::Event::ScreenSaverStopped& event) override;
    void OnEvent(const Logic::Event::AccountLogInStarted& event) override;
    void OnEvent(const Logic::Event::AccountLogInSucceeded& event) override;
    void OnEvent(const Logic::Event::AccountLogInFailed& event) override;
    void OnEvent(const Logic::Event::AccountLogOutSucceeded& event) override;
    void OnEvent(const Logic::Event::PlaylistFilterSet& event) override;
    void OnEvent(const Logic::Event::PlaylistFilterReset& event) override;
    void OnEvent(const Logic::Event::WindowAboutOpened& event) override;
    void OnEvent(const Logic::Event::WindowOpened& event) override;
    void OnEvent(const Logic::Event::WindowClosed& event) override;
    void OnEvent(const Logic::Event::WindowNotifyUpdateOpen& event) override;
    void OnEvent(const Logic::Event::WindowNotifyMessageOpen& event) override;
    void OnEvent(const Logic::Event::WindowNotifyEventsOpen& event) override;
    void OnEvent(const Logic::Event::RecordGetUnshownSucceeded& event) override;
    void OnEvent(const Logic::Event::RecordStreamGetSucceeded& event) override;
    void OnEvent(const Logic::Event::RecordStreamGetFailed& event) override;
    void OnEvent(const Logic::Event::EventGetNewSucceeded& event) override;
    void OnEvent(const Logic::Event::EventGetAllSucceeded& event) override;
    void OnEvent(const Logic::Event::EventDeleteSucceeded& event) override;
    void OnEvent(const Logic::Event::FriendAddSucceeded& event) override;
    void OnEvent(const Logic::Event::FriendAddFailed& event) override;
    void OnEvent(const Logic::Event::UpdateDownloadFailed& event) override;
    void OnEvent(const Logic::Event::UpdateInstallFailed& event) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void OnExitSizeMove();
    void OnRendererFailed(const std::wstring& text);
    void OnShowPanels(bool show);
    void FinishSlide();
    void RelayoutAndRepaint();

    CGameLoop& loop_;
    bool trayAvailable_;
    std::shared_ptr<Model> model_;
    std::shared_ptr<Logic::Controller> controller_;
    std::unique_ptr<LumivaleTaskbar> tray_;
    std::shared_ptr<UpdateContext> update_;
    std::unique_ptr<ServiceWait> serviceWait_;
    // Children of this window, owned by it.
    CanvasView* canvas_ = nullptr;
    QWidget* toolbar_ = nullptr;
    QWidget* navigation_ = nullptr;
    PhotoFilterView* filterBar_ = nullptr;
    bool filterVisible_ = false;
    int topSlide_ = 0;
    int bottomSlide_ = 0;
    int slideTimer_ = 0;
    bool destroyed_ = false;
    FrameSleep sleep_;
    // A redraw of the paused canvas is posted to this window and not yet run (any thread).
    std::atomic<bool> pausedRedrawPosted_{false};

    // While the loop is paused (a view over the canvas, the window in the background) a change of
    // the scene is drawn once all the same: what lies behind the view is what the model shows.
    void RedrawIfPaused();

    void timerEvent(QTimerEvent* event) override;
};

}  // namespace Client
