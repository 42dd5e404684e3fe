/*
 * Turns user-interface calls into jobs for the process-wide IOReqManager, entries for
 * IOReqScheduler, or direct calls on the provider. Most operations go through Queue or Raise,
 * which lock the weakly held provider and do nothing when it has gone. A job is built with the
 * live provider, then leaves through Enqueue, EnqueueFirst, RunBeside or EnqueueAside, depending
 * on what it may wait behind. The order of steps matters in Dispose, in the timer methods, in
 * RecordPutBatch and in CancelUploads, where one step relies on what the one before it left.
 */
#include "logic/account/jobs/controller.h"

#include <chrono>

#include "core/log/logger.h"
#include "logic/account/context/record_cache_provider.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/account_jobs.h"
#include "logic/account/jobs/account_login.h"
#include "logic/account/jobs/event_jobs.h"
#include "logic/account/jobs/friend_jobs.h"
#include "logic/account/jobs/gallery_jobs.h"
#include "logic/account/jobs/io_req_manager.h"
#include "logic/account/jobs/io_req_scheduler.h"
#include "logic/account/jobs/io_timed_req.h"
#include "logic/account/jobs/navigate_jobs.h"
#include "logic/account/jobs/photo_jobs.h"
#include "logic/account/jobs/record_jobs.h"
#include "logic/account/jobs/record_put.h"
#include "logic/account/jobs/record_refresh_aside.h"
#include "logic/account/jobs/update_jobs.h"
#include "logic/account/jobs/upload_batch.h"
#include "logic/account/jobs/upload_batch_write.h"
#include "logic/events/events.h"
#include "logic/model/record.h"

namespace Logic {

namespace {

using Provided = std::shared_ptr<IRecordCacheProvider>;

// 24 x 60 x 60 x 1000 ms, which is one day.
constexpr std::chrono::milliseconds kUpdateCheckInterval{86400000};
// 60 x 1000 ms, which is one minute.
constexpr std::chrono::milliseconds kNotificationPollInterval{60000};

}  // namespace

// The shared pointer becomes a weak one, so the controller does not keep the provider alive. A
// null argument behaves like a provider that has already gone.
Controller::Controller(const std::shared_ptr<IRecordCacheProvider>& provider)
    : Provider(provider) {}

// Lets go of the weak reference and nothing more. The sign-out and the end of the job threads are
// Dispose's work, so destroying the controller does not stand in for it.
Controller::~Controller() = default;

// Calls make at once, before returning, which is why the callers' lambdas may capture their
// parameters by reference. The job is complete before Enqueue sees it, so a constructor that
// throws leaves the queue untouched. Being defined in this source file, the template can serve
// only the methods here.
template <class Make>
void Controller::Queue(Make make) {
    // lock() tests and takes the provider in one step. Testing expired() first and locking later
    // would let another thread release the provider in between.
    if (const Provided provider = Provider.lock()) {
        Enqueue(make(provider));
    }
}

// The counterpart of Queue for work that needs no job: call runs on the caller's thread and has
// finished when Raise returns. The local shared pointer keeps the reference handed to call valid
// meanwhile.
template <class Call>
void Controller::Raise(Call call) {
    if (const Provided provider = Provider.lock()) {
        call(*provider);
    }
}

// Queue hands its jobs over here, so an override in a derived class receives them instead of the
// manager. CancelUploads does not pass this way: it speaks to IOReqManager directly.
void Controller::Enqueue(const std::shared_ptr<IOReq>& job) {
    IOReqManager::instance()->Add(job);
}

// Serves the trace write of RecordPutBatch, which has to come before uploads that are already
// waiting.
void Controller::EnqueueFirst(const std::shared_ptr<IOReq>& job) {
    IOReqManager::instance()->AddFirst(job);
}

void Controller::RunBeside(const std::shared_ptr<IOReq>& job) {
    IOReqManager::instance()->RunBeside(job);
}

void Controller::EnqueueAside(const std::shared_ptr<IOReq>& job) {
    IOReqManager::instance()->AddAside(job);
}

void Controller::Schedule(const std::shared_ptr<IOTimedReq>& entry) {
    IOReqScheduler::instance()->Add(entry);
}

// The scheduler is shared by the process, so this clears the update check, the notification poll
// and the photo check alike, whichever call set them up.
void Controller::ClearSchedule() {
    IOReqScheduler::instance()->Clear();
}

// Leaves the controller inert: once the provider is released, operations that need it return
// without effect. A second call therefore logs its line and stops at the check. The local shared
// pointer keeps the provider alive to the end of the method, even after the member is reset.
void Controller::Dispose() {
    core::log::write(4, L"Controller::Dispose.");
    const Provided provider = Provider.lock();
    if (!provider) {
        return;
    }
    provider->CloseDispatcher();
    // Has to come before the member is reset, because AccountLogout locks it again through Queue
    // and would otherwise queue nothing.
    AccountLogout();
    ShutdownJobThreads();
    // From here on lock() yields null, so late calls from the user interface neither queue a job
    // nor reach the provider.
    Provider.reset();
}

// Account.

void Controller::AccountLogin(const std::shared_ptr<UserContext>& context) {
    // A null context gives null settings, and the test below then returns before context->GetUid()
    // is evaluated. That order of the conditions is what makes a null context acceptable.
    const auto settings = context ? context->GetSettings() : nullptr;
    // Settings without a user, or an empty uid, end the call quietly: no job is queued and no
    // failure event is raised from here.
    if (!settings || !settings->User || context->GetUid().empty()) {
        return;
    }
    Queue([&](const Provided& p) { return std::make_shared<AccountLoginIOReq>(context, p); });
}

void Controller::AccountLogout() {
    Queue([](const Provided& p) { return std::make_shared<AccountLogoutIOReq>(p); });
}

void Controller::AccountRegister(const std::wstring& email, const std::wstring& password) {
    Queue([&](const Provided& p) {
        return std::make_shared<AccountRegisterIOReq>(email, password, p);
    });
}

void Controller::AccountIsExists(const std::wstring& email) {
    Queue([&](const Provided& p) { return std::make_shared<AccountIsExistsIOReq>(email, p); });
}

void Controller::AccountPasswordReset(const std::wstring& email) {
    Queue([&](const Provided& p) { return std::make_shared<AccountPasswordResetIOReq>(email, p); });
}

void Controller::AccountPasswordRenew(const std::wstring& password) {
    Queue([&](const Provided& p) {
        return std::make_shared<AccountPasswordRenewIOReq>(password, p);
    });
}

void Controller::AccountGetProfile() {
    Queue([](const Provided& p) { return std::make_shared<AccountGetProfileIOReq>(p); });
}

// Periodic jobs.

void Controller::StartTimers() {
    // Locked here rather than through Queue, since the two jobs go to the scheduler and share one
    // provider. Without a provider the method returns before ClearSchedule, so existing entries
    // stay as they are.
    const Provided provider = Provider.lock();
    if (!provider) {
        return;
    }
    // The previous account's periodic jobs must not run on beside the new ones.
    ClearSchedule();
    // One clock reading serves both entries, so they count from the same instant. With now = T,
    // the poll is first due at T and the update check at T plus 24 hours.
    const auto now = IOReqScheduler::Clock::now();
    auto check = std::make_shared<UpdateCheckIOReq>(provider);
    // Marks the check as not asked for by the user, the same value that UpdateCheck(false) gives
    // it.
    check->IsAutomatic = true;
    Schedule(std::make_shared<IOTimedReq>(check, kUpdateCheckInterval, now,
                                          IOTimedReq::FirstRun::AfterInterval));
    // The entry holds this one job and runs it again and again, so what the poll remembers between
    // runs (the friend read last, the waits of unreadable lists) lives in the object. Another
    // StartTimers makes a new job, which starts without that memory.
    auto poll = std::make_shared<EventGetNewIOReq>(provider);
    poll->IsAutomatic = true;
    Schedule(std::make_shared<IOTimedReq>(poll, kNotificationPollInterval, now,
                                          IOTimedReq::FirstRun::AtOnce));
}

// The interval is handed to the entry as given, with no range check here.
void Controller::StartPhotoChecks(std::chrono::milliseconds interval) {
    const Provided provider = Provider.lock();
    if (!provider) {
        return;
    }
    // Takes away the daily update check along with the notification poll. Neither comes back by
    // itself: StartTimers has to be called again when the photo checks end.
    ClearSchedule();
    auto check = std::make_shared<PhotoCheckIOReq>(provider);
    check->IsAutomatic = true;
    Schedule(std::make_shared<IOTimedReq>(check, interval, IOReqScheduler::Clock::now(),
                                          IOTimedReq::FirstRun::AfterInterval));
}

// Needs no provider, so it still clears the schedule after the provider has gone.
void Controller::StopTimers() {
    ClearSchedule();
}

void Controller::IsAlive() {
    Queue([](const Provided& p) { return std::make_shared<IsAliveIOReq>(p); });
}

// Friends and galleries.

void Controller::FriendAdd(const std::wstring& email) {
    Queue([&](const Provided& p) { return std::make_shared<FriendAddIOReq>(email, p); });
}

void Controller::FriendRemove(const std::wstring& uid) {
    Queue([&](const Provided& p) { return std::make_shared<FriendRemoveIOReq>(uid, p); });
}

void Controller::FriendRefresh() {
    Queue([](const Provided& p) { return std::make_shared<FriendRefreshIOReq>(p); });
}

void Controller::GallerySubscribe(const std::wstring& glid) {
    Queue([&](const Provided& p) { return std::make_shared<GallerySubscribeIOReq>(glid, p); });
}

void Controller::GalleryUnsubscribe(const std::wstring& glid) {
    Queue([&](const Provided& p) { return std::make_shared<GalleryUnsubscribeIOReq>(glid, p); });
}

// Photos.

void Controller::RecordGetUnshown(const std::wstring& uid) {
    Queue([&](const Provided& p) { return std::make_shared<RecordGetUnshownIOReq>(p, uid); });
}

void Controller::RecordRefresh(const std::wstring& uid) {
    Queue([&](const Provided& p) { return std::make_shared<RecordRefreshIOReq>(uid, p); });
}

// Repeats the lock of Queue by hand because Queue ends in Enqueue, the main lane, and this job
// belongs in the side lane.
void Controller::RecordRefreshAside(const std::wstring& uid) {
    if (const Provided provider = Provider.lock()) {
        EnqueueAside(std::make_shared<RecordRefreshAsideIOReq>(uid, provider));
    }
}

// A null record, or one not waiting for its upload, is ignored without an event, so callers may
// pass on a record without testing it first.
void Controller::RecordPutPending(const std::shared_ptr<Record>& record) {
    if (record && record->IsUploadPending()) {
        Queue([&](const Provided& p) { return std::make_shared<RecordPutIOReq>(p, record); });
    }
}

void Controller::RecordPut(const std::wstring& file, const std::wstring& description) {
    Queue(
        [&](const Provided& p) { return std::make_shared<RecordPutIOReq>(file, description, p); });
}

void Controller::RecordPutBatch(const std::vector<std::wstring>& files,
                                const std::wstring& description) {
    const Provided provider = Provider.lock();
    if (!provider) {
        return;
    }
    // One batch object is shared by both trace writers and by the uploads queued below. Three
    // files with an account present make one batch, one write beside the running job, one write at
    // the front of the queue and three uploads.
    const auto batch = std::make_shared<UploadBatch>(files, description, Provider);
    // Without an account context no trace is written, but the uploads below are queued all the
    // same.
    if (!provider->IsContextEmpty()) {
        // The traces are written now, not behind the running job however long it takes; the
        // queued write finds them written, or writes them itself when the other could not (no
        // thread to be had, or a sign-in of the account holding the store).
        const auto context = provider->GetUserContext();
        // Both writers receive the same context, read once, so they work for the same account even
        // if another one signs in before the queued writer runs.
        RunBeside(std::make_shared<UploadBatchWriteIOReq>(batch, context, true));
        // Must stay ahead of the loop: were the uploads queued first, the worker could start one
        // of them before this write is in the queue.
        EnqueueFirst(std::make_shared<UploadBatchWriteIOReq>(batch, context));
    }
    // Queue locks the provider anew for each file. The strong reference held above makes those
    // locks succeed, so the loop cannot lose the provider halfway through the batch.
    for (const auto& file : files) {
        Queue([&](const Provided& p) {
            return std::make_shared<RecordPutIOReq>(file, description, batch, p);
        });
    }
}

void Controller::RecordUpdateAttributes(const std::shared_ptr<Record>& record) {
    Queue([&](const Provided& p) {
        return std::make_shared<RecordUpdateAttributesIOReq>(p, record);
    });
}

void Controller::RecordRemove(const std::shared_ptr<RecordStream>& stream) {
    Queue([&](const Provided& p) { return std::make_shared<RecordRemoveIOReq>(p, stream); });
}

void Controller::RecordStreamGet(const std::shared_ptr<RecordStream>& stream) {
    Queue([&](const Provided& p) { return std::make_shared<RecordStreamGetIOReq>(p, stream); });
}

void Controller::RecordDescriptionUpdate(const std::shared_ptr<Record>& record) {
    Queue([&](const Provided& p) {
        return std::make_shared<RecordDescriptionUpdateIOReq>(p, record);
    });
}

void Controller::RecordDescriptionGet(const std::shared_ptr<Record>& record) {
    Queue(
        [&](const Provided& p) { return std::make_shared<RecordDescriptionGetIOReq>(p, record); });
}

// Application events and views.

void Controller::ApplicationStartup() {
    // Application events skip the job queue, so they do not wait behind a running upload or
    // refresh.
    Raise([](IRecordCacheProvider& p) { p.Startup(); });
}

void Controller::ApplicationExit() {
    Raise([](IRecordCacheProvider& p) { p.Exit(); });
}

void Controller::ApplicationClose() {
    Raise([](IRecordCacheProvider& p) { p.Close(); });
}

void Controller::ApplicationRestoreWindow() {
    Raise([](IRecordCacheProvider& p) { p.RestoreWindow(); });
}

void Controller::ApplicationToggleWindowMode() {
    Raise([](IRecordCacheProvider& p) { p.ToggleWindowMode(); });
}

void Controller::ScreenSaverStarted() {
    Raise([](IRecordCacheProvider& p) { p.ScreenSaverStarted(); });
}

void Controller::ScreenSaverStopped() {
    Raise([](IRecordCacheProvider& p) { p.ScreenSaverStopped(); });
}

// Each entry of the included list expands into an opening and a closing method for one view. The
// header expands the same list into the declarations, so a view added there gets both at once. The
// lambdas capture nothing, so id has to be a constant and not a local variable.
#define LUMIVALE_VIEW(open, close, id)                             \
    void Controller::open() {                                      \
        Raise([](IRecordCacheProvider& p) { p.OpenWindow(id); });  \
    }                                                              \
    void Controller::close() {                                     \
        Raise([](IRecordCacheProvider& p) { p.CloseWindow(id); }); \
    }
#include "logic/account/jobs/controller_views.inc"
#undef LUMIVALE_VIEW

// Reports a view that has already opened, whereas the generated opening methods ask for one to be
// opened. NotifyWindowClosed and CloseWindow differ in the same way.
void Controller::NotifyWindowOpened(int view_id) {
    Raise([view_id](IRecordCacheProvider& p) { p.WindowOpened(view_id); });
}

// Makes the same provider call as the generated closing methods, for callers that know the view's
// number only at run time.
void Controller::CloseWindow(int view_id) {
    Raise([view_id](IRecordCacheProvider& p) { p.CloseWindow(view_id); });
}

void Controller::NotifyWindowClosed(int view_id) {
    Raise([view_id](IRecordCacheProvider& p) { p.WindowClosed(view_id); });
}

void Controller::CloseAllWindows() {
    Raise([](IRecordCacheProvider& p) { p.CloseAllWindows(); });
}

void Controller::OpenUpdateNotification(const std::wstring& package, int is_mandatory) {
    Raise([&](IRecordCacheProvider& p) { p.OpenNotifyUpdateWindow(package, is_mandatory); });
}

void Controller::OpenMessageNotification(const std::wstring& text) {
    Raise([&](IRecordCacheProvider& p) { p.OpenNotifyMessageWindow(text); });
}

void Controller::OpenEventsNotification(const std::vector<NotifyEvent>& events) {
    Raise([&](IRecordCacheProvider& p) { p.OpenNotifyEventsWindow(events); });
}

// Slideshow.

void Controller::NavigateStart() {
    // Slideshow steps are jobs on the same queue as account and photo work, so a step may have to
    // wait behind earlier jobs.
    Queue([](const Provided& p) { return std::make_shared<NavigateStartIOReq>(p); });
}

void Controller::NavigateStop() {
    Queue([](const Provided& p) { return std::make_shared<NavigateStopIOReq>(p); });
}

void Controller::NavigatePause() {
    Queue([](const Provided& p) { return std::make_shared<NavigatePauseIOReq>(p); });
}

void Controller::NavigatePrev() {
    Queue([](const Provided& p) { return std::make_shared<NavigatePrevIOReq>(p); });
}

void Controller::NavigateNext() {
    Queue([](const Provided& p) { return std::make_shared<NavigateNextIOReq>(p); });
}

// Notifications.

void Controller::EventGetNew() {
    // Makes a fresh job apart from the one StartTimers scheduled, so it does not share that poll's
    // turns and waits for unreadable friends' lists.
    Queue([](const Provided& p) { return std::make_shared<EventGetNewIOReq>(p); });
}

void Controller::EventGetAll() {
    Queue([](const Provided& p) { return std::make_shared<EventGetAllIOReq>(p); });
}

void Controller::EventDelete(const std::wstring& eid) {
    Queue([&](const Provided& p) { return std::make_shared<EventDeleteIOReq>(p, eid); });
}

// Updates.

void Controller::UpdateCheck(bool user_asked) {
    Queue([&](const Provided& p) {
        auto check = std::make_shared<UpdateCheckIOReq>(p);
        // The flag is the reverse of the parameter: user_asked true gives IsAutomatic false.
        check->IsAutomatic = !user_asked;
        return check;
    });
}

void Controller::UpdateDownload(const std::wstring& package) {
    Queue([&](const Provided& p) { return std::make_shared<UpdateDownloadIOReq>(p, package); });
}

void Controller::UpdateInstall(const std::wstring& path) {
    Queue([&](const Provided& p) { return std::make_shared<UpdateInstallIOReq>(p, path); });
}

// Bypasses the job queue: the caller is held until the installation step returns, but does not
// wait for jobs queued before it.
bool Controller::UpdateInstallNow(const std::wstring& path) {
    const Provided provider = Provider.lock();
    if (!provider) {
        return false;
    }
    // The job lives on the stack and is gone when this method returns, so it must not be handed to
    // the queue.
    UpdateInstallIOReq install(provider, path);
    return install.Execute();
}

void Controller::CancelUploads() {
    const Provided provider = Provider.lock();
    if (!provider) {
        return;
    }
    // The probe is not queued. It only shows the manager which jobs are meant, first for Extract
    // and then for AbortRunning.
    const auto probe = std::make_shared<RecordPutIOReq>(std::wstring(), std::wstring(), provider);
    // The waiting uploads are taken out before the running one is aborted. The other way round,
    // the worker could finish the aborted upload and start the next waiting one.
    const std::vector<std::shared_ptr<IOReq>> dropped = IOReqManager::instance()->Extract(probe);
    // Every dropped upload ends like a failed one, so whoever waits for its outcome hears it.
    for (const std::shared_ptr<IOReq>& job : dropped) {
        // A job of another type would be passed over without an event, since the file name and the
        // batch trace belong to RecordPutIOReq.
        if (const auto* upload = dynamic_cast<const RecordPutIOReq*>(job.get())) {
            core::log::write(4, L"Controller::CancelUploads: [" + upload->File + L"].");
            // The context is read again for each job and may be null. Then no trace is dropped,
            // but the failure event below still goes out.
            if (const auto context = provider->GetUserContext()) {
                upload->DropBatchTrace(*context);
            }
            provider->Fire(Event::RecordPutFailed(upload->File, RecordPutIOReq::CancelledText));
        }
    }
    // The running upload ends by itself, in CancelledText unless its commit has started.
    IOReqManager::instance()->AbortRunning(probe);
}

// The filter is reset before the record becomes the current item, so it is chosen with no filter
// in force. Both steps run under one lock of the provider, so it cannot vanish between them;
// closing the views takes a lock of its own.
void Controller::ShowRecordStream(const std::shared_ptr<Record>& record) {
    CloseAllWindows();
    Raise([&](IRecordCacheProvider& p) {
        p.ResetPlaylistFilter();
        p.SetCurrentItem(record);
    });
}

}  // namespace Logic
