#pragma once
// The fixed list of operations through which the user interfaces start work in the shared logic:
// each queues a job (or hands one to the queue's side lane or a helper thread of the queue), asks
// the provider to raise a user-interface event, or sets up or clears the periodic jobs; none waits
// for a job, every outcome comes back later as an event. The controller
// holds its provider weakly and does nothing once it is gone. It takes no lock of its own (the
// queue, the timer and the dispatcher guard themselves), so any thread may call it. A job's
// constructor that refuses its arguments throws to the caller (nothing is queued then).
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "logic/account/jobs/view_ids.h"
#include "logic/model/notify_event.h"

namespace Logic {

class IOReq;
class IOTimedReq;
class IRecordCacheProvider;
class Record;
class RecordStream;
class UserContext;

class Controller {
public:
    explicit Controller(const std::shared_ptr<IRecordCacheProvider>& provider);
    virtual ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // Account.
    virtual void AccountLogin(const std::shared_ptr<UserContext>& context);
    virtual void AccountLogout();
    virtual void AccountRegister(const std::wstring& email, const std::wstring& password);
    virtual void AccountIsExists(const std::wstring& email);
    virtual void AccountPasswordReset(const std::wstring& email);
    virtual void AccountPasswordRenew(const std::wstring& password);
    virtual void AccountGetProfile();

    // Periodic jobs: the daily update check (first run a day later) and the one-minute poll for
    // notifications (first run at once). Earlier periodic jobs are cleared first.
    virtual void StartTimers();
    // The screensaver's periodic job in their place: the poll's checks of the photos without the
    // notifications (PhotoCheckIOReq) every `interval`, the first one interval after the call.
    virtual void StartPhotoChecks(std::chrono::milliseconds interval);
    virtual void StopTimers();
    virtual void IsAlive();

    // Friends and galleries.
    virtual void FriendAdd(const std::wstring& email);
    virtual void FriendRemove(const std::wstring& uid);
    virtual void FriendRefresh();
    virtual void GallerySubscribe(const std::wstring& glid);
    virtual void GalleryUnsubscribe(const std::wstring& glid);

    // Photos.
    virtual void RecordGetUnshown(const std::wstring& uid);
    // Reads one account's photo list again (RecordRefreshIOReq).
    virtual void RecordRefresh(const std::wstring& uid);
    // Reads a friend's photo list again for a view that opened, on the job queue's side lane and
    // only when it is due (RecordRefreshAsideIOReq): no job the user starts waits behind it, and
    // a read already waiting or running there is not asked again.
    virtual void RecordRefreshAside(const std::wstring& uid);
    // Only a record that waits for its upload is queued.
    virtual void RecordPutPending(const std::shared_ptr<Record>& record);
    virtual void RecordPut(const std::wstring& file, const std::wstring& description);
    // The files handed over together with one title: every one's trace is written at once by a job
    // run beside the running one, and else by its twin queued at the front; before the first is
    // sent either way, never on the calling thread (UploadBatch, UploadBatchWriteIOReq).
    virtual void RecordPutBatch(const std::vector<std::wstring>& files,
                                const std::wstring& description);
    virtual void RecordUpdateAttributes(const std::shared_ptr<Record>& record);
    virtual void RecordRemove(const std::shared_ptr<RecordStream>& stream);
    virtual void RecordStreamGet(const std::shared_ptr<RecordStream>& stream);
    virtual void RecordDescriptionUpdate(const std::shared_ptr<Record>& record);
    virtual void RecordDescriptionGet(const std::shared_ptr<Record>& record);

    // Application events.
    virtual void ApplicationStartup();
    virtual void ApplicationExit();
    virtual void ApplicationClose();
    virtual void ApplicationRestoreWindow();
    virtual void ApplicationToggleWindowMode();
    virtual void ScreenSaverStarted();
    virtual void ScreenSaverStopped();

    // Views by their fixed numbers (controller_views.inc).
#define LUMIVALE_VIEW(open, close, id) \
    virtual void open();               \
    virtual void close();
#include "logic/account/jobs/controller_views.inc"
#undef LUMIVALE_VIEW
    virtual void NotifyWindowOpened(int view_id);
    virtual void CloseWindow(int view_id);
    virtual void NotifyWindowClosed(int view_id);
    virtual void CloseAllWindows();
    virtual void OpenUpdateNotification(const std::wstring& package, int is_mandatory);
    virtual void OpenMessageNotification(const std::wstring& text);
    virtual void OpenEventsNotification(const std::vector<NotifyEvent>& events);

    // Slideshow.
    virtual void NavigateStart();
    virtual void NavigateStop();
    virtual void NavigatePause();
    virtual void NavigatePrev();
    virtual void NavigateNext();

    // Notifications.
    virtual void EventGetNew();
    virtual void EventGetAll();
    virtual void EventDelete(const std::wstring& eid);

    // Updates. user_asked false makes the check silent.
    virtual void UpdateCheck(bool user_asked);
    virtual void UpdateDownload(const std::wstring& package);
    virtual void UpdateInstall(const std::wstring& path);
    // Runs the installation on the calling thread; false without a provider or when it failed.
    virtual bool UpdateInstallNow(const std::wstring& path);

    // The program's shut-down of the shared logic: closes the provider's dispatcher, queues the
    // sign-out, stops the timer and the job threads (a queued sign-out is dropped) and lets the
    // provider go. Nothing when the provider is already gone. Call once, on the window's thread.
    void Dispose();

    // Drops every queued upload and raises RecordPutFailed ("Upload cancelled.", the job's file)
    // for each, in queue order, on the calling thread; then aborts the running upload unless its
    // commit has started (it raises its own outcome on the worker).
    virtual void CancelUploads();
    // Closes every view and shows the record in the slideshow, outside any batch filter.
    void ShowRecordStream(const std::shared_ptr<Record>& record);

protected:
    // Where jobs and periodic entries go: the job queue and the timer of the process.
    virtual void Enqueue(const std::shared_ptr<IOReq>& job);
    // A job that must not wait behind the queued ones: the front of the job queue.
    virtual void EnqueueFirst(const std::shared_ptr<IOReq>& job);
    // A job that must not wait for the running one: run now on a helper thread of the job queue;
    // nothing when no thread could be had.
    virtual void RunBeside(const std::shared_ptr<IOReq>& job);
    // A job read for a view: the side lane of the job queue, behind the lane's jobs alone.
    virtual void EnqueueAside(const std::shared_ptr<IOReq>& job);
    virtual void Schedule(const std::shared_ptr<IOTimedReq>& entry);
    virtual void ClearSchedule();

private:
    // Builds a job with the live provider and queues it; nothing without a provider.
    template <class Make>
    void Queue(Make make);
    // Calls the provider when it is still there.
    template <class Call>
    void Raise(Call call);

    std::weak_ptr<IRecordCacheProvider> Provider;
};

}  // namespace Logic
