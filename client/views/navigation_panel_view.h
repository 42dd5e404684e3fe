#pragma once
// The bar under the slideshow (view 1005): previous, slideshow or pause, and next in its centre;
// the busy animation, "View My Photos" and "Wallpaper" on the left; on the right, while not
// connected, the offline sign, or the reason in a badge of the same colour when the service's
// identity could not be verified (connection_text.h decides which): the reason's first sentence in
// the bar's own type, cut with an ellipsis where the badge ends, the whole reason in its tooltip
// and, on a click, in the message pop-up. Navigation commands disable the
// buttons until a result event; an operation pending for a full second shows the busy animation
// until it ends. The animation also runs from the start until the first photo is answered (or there
// is none to wait for: the sign-in failed, nobody is signed in, or the playlist is empty).
// Interface thread; handlers called elsewhere re-post themselves; an expired model or controller
// makes commands and layout do nothing.
#include <QBasicTimer>
#include <QImage>
#include <QLabel>
#include <array>
#include <memory>
#include <string>

#include "client/component_view.h"
#include "client/controls/small_controls.h"
#include "logic/account/jobs/view_ids.h"

namespace Client {

class GdiUIButtonBaseImpl;

class NavigationPanelView : public ComponentView {
    Q_OBJECT
public:
    static constexpr int ViewId = Logic::ViewId::NavigationPanel;
    enum Command : int {
        Previous = 115,
        Next = 116,
        Slideshow = 117,
        Pause = 118,
        MyPhotos = 204,
        Wallpaper = 186,
    };
    static constexpr int PendingDelayMs = 1000;
    // The message pop-up's text, before the reason, when the wallpaper's copy cannot be made.
    static constexpr wchar_t WallpaperNotMadeText[] = L"The wallpaper could not be made: ";
    // The reasons when no photo file is there to make it from. %s names the photo: a space and
    // its title (else its file's original name) in quotes, or nothing when it has neither.
    static constexpr wchar_t NoPhotoReason[] = L"there is no photo to make it from.";
    static constexpr wchar_t PhotoGoneReason[] = L"the photo%s is no longer available.";
    static constexpr wchar_t PhotoNotFetchedReason[] = L"the photo%s could not be fetched.";

    NavigationPanelView(std::weak_ptr<Model> model, std::weak_ptr<Logic::Controller> controller,
                        QWidget* parent = nullptr);
    ~NavigationPanelView() override;

    void Layout() override;
    void OnCommand(int id, int code);
    void EnableButtons(bool enable);
    // The pending delay ran out (timer 10).
    void OnPendingDelay();
    GdiUIButtonBaseImpl* Button(int id) const;
    const GdiUIAnimateImpl& Busy() const { return *busy_; }
    bool IsBusyShown() const { return busyShown_; }
    bool IsPendingTimerRunning() const { return pending_.isActive(); }
    bool IsOffline() const { return offline_; }
    // The badge's text shown instead of the offline sign (hidden when there is none); its tooltip
    // is the whole reason.
    const QLabel& Reason() const { return *reason_; }
    QLabel& Reason() { return *reason_; }
    // The badge behind the reason, in the bar's coordinates.
    QRect ReasonBadge() const;

    using IEventObserver::OnEvent;
    void OnEvent(const Logic::Event::NavigatePrevPending& event) override;
    void OnEvent(const Logic::Event::NavigateNextPending& event) override;
    void OnEvent(const Logic::Event::RecordStreamGetPending& event) override;
    void OnEvent(const Logic::Event::NavigatePrevSucceeded& event) override;
    void OnEvent(const Logic::Event::NavigatePrevFailed& event) override;
    void OnEvent(const Logic::Event::NavigateNextSucceeded& event) override;
    void OnEvent(const Logic::Event::NavigateNextFailed& event) override;
    void OnEvent(const Logic::Event::RecordStreamGetSucceeded& event) override;
    void OnEvent(const Logic::Event::RecordStreamGetFailed& event) override;
    void OnEvent(const Logic::Event::NavigateStartSucceeded& event) override;
    void OnEvent(const Logic::Event::NavigateStartFailed& event) override;
    void OnEvent(const Logic::Event::NavigatePauseSucceeded& event) override;
    void OnEvent(const Logic::Event::NavigatePauseFailed& event) override;
    void OnEvent(const Logic::Event::NavigateStopSucceeded& event) override;
    void OnEvent(const Logic::Event::NavigateStopFailed& event) override;
    void OnEvent(const Logic::Event::ApplicationRenderStateChanged& event) override;
    void OnEvent(const Logic::Event::ConnectionStateChangedEvent& event) override;
    void OnEvent(const Logic::Event::AccountLogInFailed& event) override;
    void OnEvent(const Logic::Event::AccountLogOutSucceeded& event) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void StartPending();
    void StopBusy();
    void StopBusyAndEnable();
    // After a slideshow command: the buttons come back; with nothing to show, the busy sign goes.
    void EnableAndSettle();
    void ShowSlideshowOrPause();
    bool IsPlaying() const;
    void ShowMyPhotos();
    void SetWallpaper();
    // Follows the connection state: the offline sign, or the identity reason in its badge.
    void ShowConnection(bool connected);
    void PlaceReason();

    // Children of the bar, owned by it.
    std::array<GdiUIButtonBaseImpl*, 6> buttons_{};
    GdiUIAnimateImpl* busy_ = nullptr;
    QImage offlineImage_;
    QLabel* reason_ = nullptr;
    std::wstring reasonText_;  // the whole reason, empty while there is none
    bool offline_ = false;
    bool animating_ = false;
    bool busyShown_ = false;
    QBasicTimer pending_;
};

}  // namespace Client
