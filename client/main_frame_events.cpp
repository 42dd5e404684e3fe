// The main frame's reactions to application events, each on the interface thread.
#include <QTimer>

#include <algorithm>
#include <iterator>

#include "client/canvas_view.h"
#include "client/main_frame.h"
#include "client/model.h"
#include "client/tray.h"
#include "client/views/photo_filter_view.h"
#include "client/window_state.h"
#include "host/service_wait.h"
#include "logic/account/context/record_stream_auto_filter.h"
#include "logic/account/jobs/controller.h"
#include "logic/account/jobs/io_req_scheduler.h"
#include "logic/account/jobs/view_ids.h"
#include "logic/events/events.h"
#include "logic/model/record_stream_filter.h"
#include "logic/model/record_stream_type.h"

namespace Client {
namespace {

// The My Lumivale container, under each of its ids, and the media-limit view.
bool IsPanelView(int id) {
    constexpr int panels[] = {Logic::ViewId::MyLumivale, Logic::ViewId::Share,
                              Logic::ViewId::MyPhotos,   Logic::ViewId::Settings,
                              Logic::ViewId::Galleries,  Logic::ViewId::MediaLimit};
    return std::ranges::find(panels, id) != std::end(panels);
}

}  // namespace

// The return sits inside the macro, so it has to be the first statement of a void handler:
// whatever follows it may touch widgets and members without a lock. When Repost reports that it
// took the event, this call ends at once and has changed nothing.
#define CLIENT_ON_UI_THREAD(event) \
    if (Repost(event)) {           \
        return;                    \
    }

void MainFrame::OnEvent(const Logic::Event::ApplicationStartup& event) {
    CLIENT_ON_UI_THREAD(event)
    tray_->EnableStartupItems();
    controller_->UpdateCheck(false);
}

void MainFrame::OnEvent(const Logic::Event::ApplicationExit& event) {
    CLIENT_ON_UI_THREAD(event)
    // No queued job starts from here on and the running one makes no further attempt.
    Logic::BeginJobThreadsShutdown();
    // Jobs are barred before the dispatcher closes, and Destroy comes last because it ends the
    // game loop.
    model_->CloseDispatcher();
    Destroy();
}

void MainFrame::OnEvent(const Logic::Event::ApplicationClose& event) {
    CLIENT_ON_UI_THREAD(event)
    QTimer::singleShot(0, this, [this] { close(); });
}

// The tray's open entry is disabled only after the window has been restored.
void MainFrame::OnEvent(const Logic::Event::ApplicationRestoreWindow& event) {
    CLIENT_ON_UI_THREAD(event)
    DoRestoreWindow();
    tray_->DisableOpen();
}

// RestoreState hands out the shared object on top of the stack, so flipping Fullscreen below
// changes the stored state itself. With an empty stack the toggle does nothing.
void MainFrame::OnEvent(const Logic::Event::ApplicationToggleWindowMode& event) {
    CLIENT_ON_UI_THREAD(event)
    auto state = model_->RestoreState();
    if (!state) {
        return;
    }
    if (state->State.Fullscreen) {
        GoToWindowedMode();
    } else {
        // Taken while the window is still windowed; after the switch its windowed placement could
        // no longer be read from it.
        DoUpdateWindowState();
        GoToFullscreenMode();
    }
    // Flipped only after the switch, so the functions called above still find the old mode in the
    // stored state.
    state->State.Fullscreen = !state->State.Fullscreen;
    // Runs from the event loop once this handler has returned. With this window as the timer's
    // context, the call is dropped if the window is destroyed first.
    QTimer::singleShot(0, this, [this] { OnExitSizeMove(); });
}

void MainFrame::OnEvent(const Logic::Event::ConnectionStateChangedEvent& event) {
    CLIENT_ON_UI_THREAD(event)
    tray_->OnConnectionStateChanged(event.GetIsConnected());
    // The model asks for the connection state itself instead of taking the event's flag. It
    // replaces only a message (types 3, 4 and 6); the welcome picture (5) and an account's scene
    // (0) stay.
    model_->OnConnectionChanged();
    serviceWait_->OnConnectionChanged(event.GetIsConnected());
}

void MainFrame::OnEvent(const Logic::Event::ScreenSaverStarted& event) {
    CLIENT_ON_UI_THREAD(event)
    PauseGameLoop();
}

// This is a request, not a command: the loop stays paused while a resume condition fails, for
// instance when an overlay is still open.
void MainFrame::OnEvent(const Logic::Event::ScreenSaverStopped& event) {
    CLIENT_ON_UI_THREAD(event)
    ResumeGameLoop();
}

void MainFrame::OnEvent(const Logic::Event::AccountLogInSucceeded& event) {
    CLIENT_ON_UI_THREAD(event)
    filterVisible_ = false;
    // Nobody needs to be signed in again now, so a wait left from an earlier failure ends here.
    serviceWait_->Stop();
    tray_->OnAccountLogInSucceeded(event.GetLogin());
    // Changes the text of the status message only while a scene still holds it. A busy store is
    // named first, then an empty playlist, and otherwise the photos are said to be loading.
    model_->OnSignedIn();
    controller_->StartTimers();
    LayoutPanels();
}

// Stopping the wait here, whoever started this sign-in, keeps it from starting a second one
// alongside.
void MainFrame::OnEvent(const Logic::Event::AccountLogInStarted& event) {
    CLIENT_ON_UI_THREAD(event)
    serviceWait_->Stop();
    tray_->OnAccountLogInStarted(event.GetLogin());
}

void MainFrame::OnEvent(const Logic::Event::AccountLogInFailed& event) {
    CLIENT_ON_UI_THREAD(event)
    tray_->OnAccountLogInFailed(event.GetMessage(), event.GetLogin());
    // The login goes along so that the wait knows which account failed. A later sign-in ends the
    // wait through Stop, either when it starts or when it succeeds.
    serviceWait_->OnSignInFailed(event.GetLogin());
    LayoutPanels();
}

void MainFrame::OnEvent(const Logic::Event::AccountLogOutSucceeded& event) {
    CLIENT_ON_UI_THREAD(event)
    tray_->OnAccountLogOutSucceeded();
    filterVisible_ = false;
    controller_->StopTimers();
    // The reset has to come before ShowMessage, which does nothing unless the user context is
    // empty.
    model_->ResetUserContext();
    model_->ShowMessage();
    LayoutPanels();
}

void MainFrame::OnEvent(const Logic::Event::PlaylistFilterSet& event) {
    CLIENT_ON_UI_THREAD(event)
    const auto filter = event.GetFilter();
    if (filterBar_ != nullptr) {
        // A filter counts when it names an owner or carries a generation. An empty owner with
        // generation 7 still sets the (empty) owner text, while an empty owner with generation 0,
        // or no filter at all, clears the bar's flag.
        if (filter && (!filter->Owner.empty() || filter->Generation != 0)) {
            filterBar_->SetOwnerText(filter->Owner);
        } else {
            filterBar_->ClearVisibleFlag();
        }
    }
    // Read back from the bar, so that the bar's own flag decides; without a bar it is false and
    // the layout reserves no room for one.
    filterVisible_ = filterBar_ != nullptr && filterBar_->IsVisibleFlag();
    LayoutPanels();
}

// The bar's flag and the window's copy are cleared together, as LayoutPanels looks only at the
// copy.
void MainFrame::OnEvent(const Logic::Event::PlaylistFilterReset& event) {
    CLIENT_ON_UI_THREAD(event)
    if (filterBar_ != nullptr) {
        filterBar_->ClearVisibleFlag();
    }
    filterVisible_ = false;
    LayoutPanels();
}

void MainFrame::OnEvent(const Logic::Event::WindowAboutOpened& event) {
    CLIENT_ON_UI_THREAD(event)
    // Only an id the canvas has a view for opens one; any other leaves the slideshow running
    // (nothing would resume it).
    if (canvas_->GetViewById(event.GetWindowId()) != nullptr) {
        PauseGameLoop();
    }
}

// Only these views affect the layout: LayoutPanels moves the navigation bar out of the window
// while My Lumivale is on top.
void MainFrame::OnEvent(const Logic::Event::WindowOpened& event) {
    CLIENT_ON_UI_THREAD(event)
    if (IsPanelView(event.GetWindowId())) {
        RelayoutAndRepaint();
    }
}

void MainFrame::OnEvent(const Logic::Event::WindowClosed& event) {
    CLIENT_ON_UI_THREAD(event)
    if (IsPanelView(event.GetWindowId())) {
        RelayoutAndRepaint();
    }
    // Asked for after any view closes, not just the panel views, because each may have been what
    // kept the loop paused. The layout comes first, so the first frame drawn finds the new
    // viewport.
    ResumeGameLoop();
    // A repeated sign-in is held back while the user works in a view, so the wait must hear of
    // every closing.
    serviceWait_->OnViewClosed();
}

void MainFrame::OnEvent(const Logic::Event::WindowNotifyUpdateOpen& event) {
    CLIENT_ON_UI_THREAD(event)
    tray_->ShowUpdateWindow(event.GetPackage(), event.GetIsMandatory() != 0);
}

void MainFrame::OnEvent(const Logic::Event::WindowNotifyMessageOpen& event) {
    CLIENT_ON_UI_THREAD(event)
    tray_->ShowMessageWindow(event.GetMessage());
}

void MainFrame::OnEvent(const Logic::Event::WindowNotifyEventsOpen& event) {
    CLIENT_ON_UI_THREAD(event)
    tray_->ShowEventsWindow(event.GetNotifyEvents());
}

void MainFrame::OnEvent(const Logic::Event::RecordGetUnshownSucceeded& event) {
    CLIENT_ON_UI_THREAD(event)
    if (!event.GetIsInvokedByUser()) {
        return;
    }
    if (event.GetGeneration() == 0) {
        // The photos the notification told of were deleted since.
        tray_->OnNewPhotosGone(event.GetAccount());
        return;
    }
    model_->SetPlaylistFilter(std::make_shared<Logic::RecordStreamAutoFilter>(
        event.GetAccount(), Logic::RecordStreamType::Original, event.GetGeneration(), model_));
}

void MainFrame::OnEvent(const Logic::Event::RecordStreamGetSucceeded& event) {
    CLIENT_ON_UI_THREAD(event)
    model_->OnRecordStreamReady(event.GetStream());
}

void MainFrame::OnEvent(const Logic::Event::RecordStreamGetFailed& event) {
    CLIENT_ON_UI_THREAD(event)
    model_->OnRecordStreamFailed(event.GetStream());
}

void MainFrame::OnEvent(const Logic::Event::EventGetNewSucceeded& event) {
    // The tray learns only whether there are new events; an empty list passes false.
    CLIENT_ON_UI_THREAD(event)
    tray_->OnEventGetNewSucceeded(!event.GetEvents().empty());
}

void MainFrame::OnEvent(const Logic::Event::EventGetAllSucceeded& event) {
    CLIENT_ON_UI_THREAD(event)
    tray_->ClearNewNotifications();
}

void MainFrame::OnEvent(const Logic::Event::EventDeleteSucceeded& event) {
    CLIENT_ON_UI_THREAD(event)
    tray_->ClearNewNotifications();
}

void MainFrame::OnEvent(const Logic::Event::FriendAddSucceeded& event) {
    CLIENT_ON_UI_THREAD(event)
    tray_->OnFriendAddSucceeded(event.GetFriend().GetName());
}

void MainFrame::OnEvent(const Logic::Event::FriendAddFailed& event) {
    CLIENT_ON_UI_THREAD(event)
    tray_->OnFriendAddFailed(event.GetFriend().GetName(), event.GetMessage());
}

// Failed downloads and failed installs end in the same tray call, which carries neither the step
// nor a reason.
void MainFrame::OnEvent(const Logic::Event::UpdateDownloadFailed& event) {
    CLIENT_ON_UI_THREAD(event)
    tray_->OnUpdateFailed();
}

void MainFrame::OnEvent(const Logic::Event::UpdateInstallFailed& event) {
    CLIENT_ON_UI_THREAD(event)
    tray_->OnUpdateFailed();
}

#undef CLIENT_ON_UI_THREAD

}  // namespace Client
