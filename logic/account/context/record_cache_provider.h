#pragma once
// The interface through which the shared logic reaches its host program: the event dispatcher
// itself plus the operations that jobs, the account context and the scenes ask of the host
// (current account context, connection state, notifications, windows, slideshow navigation).
// An implementation keeps the current context and the connected flag. Callers come from the
// user-interface thread and the job worker thread; no operation throws on its own account, and an
// operation that needs a missing part (context, slideshow, scene) does nothing or answers false.
// Destroying the provider closes the dispatcher: later fires are ignored, jobs see IsClosed.
#include <memory>
#include <string>
#include <vector>

#include "logic/events/event_dispatcher.h"
#include "logic/model/friend.h"
#include "logic/model/notify_event.h"

namespace Logic {

class IScene;
class Record;
class RecordStream;
class RecordStreamFilter;
class UserContext;

class IRecordCacheProvider : public EventDispatcher {
public:
    IRecordCacheProvider() = default;
    // Closes the dispatcher.
    virtual ~IRecordCacheProvider();

    // The dispatcher's own close (Close below raises ApplicationClose instead).
    void CloseDispatcher() { EventDispatcher::Close(); }

    // Account context.
    virtual void SetUserContext(const std::shared_ptr<UserContext>& context) = 0;
    // The current context; empty when none. Callers copy the reference before use.
    virtual std::shared_ptr<UserContext> GetUserContext() = 0;
    // True when there is no context or its account's login is empty.
    virtual bool IsContextEmpty() = 0;
    virtual void ResetUserContext() = 0;

    // Raises RecordStreamGetPending, then queues the job that fetches the stream's file ahead of
    // the jobs already queued (QueueSlideFetch): the scene waits for it.
    virtual void RequestRecordStream(const std::shared_ptr<RecordStream>& stream,
                                     const std::shared_ptr<IRecordCacheProvider>& self) = 0;

    // Connection state: each call raises ConnectionStateChangedEvent, also without a change.
    virtual void SetOffline() = 0;
    virtual void SetOnline() = 0;
    // Not connected because the service's identity could not be verified (its certificate): the
    // same event as SetOffline, and the host says why until the next SetOnline or SetOffline.
    virtual void SetUnverified() = 0;
    // True from SetUnverified until the next SetOnline or SetOffline (connection_text.h words it).
    virtual bool IsUnverified() const = 0;
    // Why the last sign-in stopped, where that is for the user to read wherever the sign-in's
    // state shows (a photo list refused for its size); empty otherwise. The sign-in sets it as it
    // starts (empty) and as it fails, before it says so; connection_text.h words the places.
    virtual void SetSignInRefusal(const std::wstring& text) = 0;
    virtual std::wstring GetSignInRefusal() const = 0;

    // Notifications of the current context.
    virtual void ProcessNotifyEvent(const NotifyEvent& event) = 0;
    virtual void RemoveNotifyEvent(const NotifyEvent& event) = 0;
    virtual void ClearNotifyEvents() = 0;
    virtual void GetNotifyEvents(std::vector<NotifyEvent>& events) = 0;
    virtual void NotifyFriendUpdated(const Friend& updated) = 0;

    // The scene on screen.
    virtual void SetScene(const std::shared_ptr<IScene>& scene) = 0;
    virtual void RemoveScene() = 0;

    // Pop-ups.
    virtual void OpenNotifyUpdateWindow(const std::wstring& package, int is_mandatory) = 0;
    virtual void OpenNotifyMessageWindow(const std::wstring& message) = 0;
    virtual void OpenNotifyEventsWindow(const std::vector<NotifyEvent>& events) = 0;

    // Slideshow of the current context.
    virtual void SetCurrentItem(const std::shared_ptr<Record>& record) = 0;
    virtual std::shared_ptr<RecordStream> GetCurrentRecordStream() = 0;
    virtual std::shared_ptr<RecordStream> GetNextRecordStream() = 0;
    virtual void MoveNext() = 0;
    virtual void MovePrevious() = 0;
    virtual void RebuildPlaylist() = 0;
    virtual void SetPlaylistFilter(const std::shared_ptr<RecordStreamFilter>& filter) = 0;
    virtual void ResetPlaylistFilter() = 0;
    // Slideshow commands; the answer decides the navigation job's event.
    virtual bool NavigateNext() = 0;
    virtual bool NavigatePrev() = 0;
    virtual bool NavigateStart() = 0;
    virtual bool NavigateStop() = 0;
    virtual bool NavigatePause() = 0;
    // Makes the current scene load the playlist's current item again.
    virtual void ReloadCurrentItem() = 0;

    // Window and application events, each raised at once (provider_raising_slots.inc).
#define LUMIVALE_RAISING_SLOT(slot, params, event, ...) virtual void slot params = 0;
#include "logic/account/context/provider_raising_slots.inc"
#undef LUMIVALE_RAISING_SLOT
};

}  // namespace Logic
