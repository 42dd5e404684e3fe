// The controller: which job each operation queues and with what, which provider operation each
// raises, the periodic jobs it sets up (cleared first), nothing at all once the provider is gone,
// dropping queued uploads on the real queue, and command jobs that use the account's current token.
#include <future>
#include <typeindex>

#include "logic/account/context/user_context.h"
#include "logic/account/jobs/account_jobs.h"
#include "logic/account/jobs/account_login.h"
#include "logic/account/jobs/controller.h"
#include "logic/account/jobs/event_jobs.h"
#include "logic/account/jobs/friend_jobs.h"
#include "logic/account/jobs/gallery_jobs.h"
#include "logic/account/jobs/io_req_manager.h"
#include "logic/account/jobs/io_timed_req.h"
#include "logic/account/jobs/navigate_jobs.h"
#include "logic/account/jobs/photo_jobs.h"
#include "logic/account/jobs/record_jobs.h"
#include "logic/account/jobs/record_put.h"
#include "logic/account/jobs/update_jobs.h"
#include "logic/model/base_record.h"
#include "logic/model/record_stream_type.h"
#include "tests/controller/signed_in.h"
#include "tests/support/service_fixture.h"
#include "tools/service/credentials.h"

namespace {

using lumivale::test::RecordingProvider;
namespace Ev = Logic::Event;
using Op = std::function<void(Logic::Controller&)>;

// Keeps what the controller would queue and schedule instead of running it.
class RecordingController : public Logic::Controller {
public:
    using Controller::Controller;
    // Jobs in the order the controller hands them over. They are kept but not run, so a test can
    // inspect a job's exact type and flags, and no service needs to be there to answer it.
    std::vector<std::shared_ptr<Logic::IOReq>> Queued;
    std::vector<std::shared_ptr<Logic::IOTimedReq>> Scheduled;
    // Counts the clears separately, because an empty Scheduled looks the same whether the
    // controller cleared it or never touched it. The tests expect 2 after two StartTimers calls
    // and 0 once the provider is gone.
    int Clears = 0;

protected:
    // The base controller calls this for each job instead of the real queue, so nothing starts on
    // another thread and Queued can be read right after the operation returns.
    void Enqueue(const std::shared_ptr<Logic::IOReq>& job) override { Queued.push_back(job); }
    void Schedule(const std::shared_ptr<Logic::IOTimedReq>& entry) override {
        Scheduled.push_back(entry);
    }
    // Empties the recorded entries as well as counting, so Scheduled shows what would remain after
    // a clear. Without this, a second StartTimers would leave four entries where the test expects
    // two.
    void ClearSchedule() override {
        ++Clears;
        Scheduled.clear();
    }
};

// Builds a photo record with an original stream, enough for the operations that take a record or a
// stream. The pending flag decides whether RecordPutPending queues an upload for it: true gives
// one job, false gives none.
std::shared_ptr<Logic::Record> MakeRecord(bool pending) {
    auto record = std::make_shared<Logic::PhotoRecord>();
    record->SetGuid(L"g1");
    record->SetOwner(L"alice@example.org");
    auto stream = record->CreateStream(Logic::RecordStreamType::Original);
    // The link is made in both directions: the stream gets its parent here and the record gets the
    // stream on the next line, so GetStream(Original) finds it for the remove and stream rows.
    stream->SetParent(record);
    record->AddStream(stream);
    record->SetUploadPending(pending);
    return record;
}

// One row of the queuing table: the operation to call and the exact job type it must queue. The
// name only labels a failure. A type_index is stored because a type_info cannot be copied into a
// vector.
struct Queuing {
    const char* name;
    Op op;
    std::type_index job;
};

class ControllerTest : public ::testing::Test {
protected:
    // Runs after the members below are built, so the provider and the controller are created
    // before the private home is in place and must not rely on it while they are constructed.
    void SetUp() override { lumivale::test::PrivateHome(); }

    std::shared_ptr<RecordingProvider> provider = RecordingProvider::Create();
    // Members are initialized in the order they are declared, so the provider has to stay above
    // this line. Moving it below would hand the controller a pointer that is not built yet.
    RecordingController controller{provider};
    std::shared_ptr<Logic::Record> record = MakeRecord(true);
};

TEST_F(ControllerTest, EachOperationQueuesItsJob) {
    // The login row needs an account with a login to queue anything; the checks after the table
    // show that a null context or an empty login queues nothing.
    auto context = lumivale::test::SignIn(provider, "alice@example.org", "secret");
    const auto stream = record->GetStream(Logic::RecordStreamType::Original);
    using std::type_index;
    // Each operation of the controller that queues a job has its row here. The lambdas capture
    // context, stream and record by reference, so the table must not outlive this test body.
    const std::vector<Queuing> table{
        {"login", [&](auto& c) { c.AccountLogin(context); }, typeid(Logic::AccountLoginIOReq)},
        {"logout", [](auto& c) { c.AccountLogout(); }, typeid(Logic::AccountLogoutIOReq)},
        {"register", [](auto& c) { c.AccountRegister(L"b@x.org", L"pw"); },
         typeid(Logic::AccountRegisterIOReq)},
        {"exists", [](auto& c) { c.AccountIsExists(L"b@x.org"); },
         typeid(Logic::AccountIsExistsIOReq)},
        {"reset", [](auto& c) { c.AccountPasswordReset(L"b@x.org"); },
         typeid(Logic::AccountPasswordResetIOReq)},
        {"renew", [](auto& c) { c.AccountPasswordRenew(L"new"); },
         typeid(Logic::AccountPasswordRenewIOReq)},
        {"profile", [](auto& c) { c.AccountGetProfile(); }, typeid(Logic::AccountGetProfileIOReq)},
        {"alive", [](auto& c) { c.IsAlive(); }, typeid(Logic::IsAliveIOReq)},
        {"friend add", [](auto& c) { c.FriendAdd(L"b@x.org"); }, typeid(Logic::FriendAddIOReq)},
        {"friend remove", [](auto& c) { c.FriendRemove(L"b@x.org"); },
         typeid(Logic::FriendRemoveIOReq)},
        {"friend refresh", [](auto& c) { c.FriendRefresh(); }, typeid(Logic::FriendRefreshIOReq)},
        {"subscribe", [](auto& c) { c.GallerySubscribe(L"g"); },
         typeid(Logic::GallerySubscribeIOReq)},
        {"unsubscribe", [](auto& c) { c.GalleryUnsubscribe(L"g"); },
         typeid(Logic::GalleryUnsubscribeIOReq)},
        {"unshown", [](auto& c) { c.RecordGetUnshown(L"b@x.org"); },
         typeid(Logic::RecordGetUnshownIOReq)},
        {"put pending", [&](auto& c) { c.RecordPutPending(record); },
         typeid(Logic::RecordPutIOReq)},
        {"put", [](auto& c) { c.RecordPut(L"/p/a.jpg", L"t"); }, typeid(Logic::RecordPutIOReq)},
        {"attributes", [&](auto& c) { c.RecordUpdateAttributes(record); },
         typeid(Logic::RecordUpdateAttributesIOReq)},
        {"remove", [&](auto& c) { c.RecordRemove(stream); }, typeid(Logic::RecordRemoveIOReq)},
        {"stream", [&](auto& c) { c.RecordStreamGet(stream); },
         typeid(Logic::RecordStreamGetIOReq)},
        {"title", [&](auto& c) { c.RecordDescriptionUpdate(record); },
         typeid(Logic::RecordDescriptionUpdateIOReq)},
        {"title get", [&](auto& c) { c.RecordDescriptionGet(record); },
         typeid(Logic::RecordDescriptionGetIOReq)},
        {"start", [](auto& c) { c.NavigateStart(); }, typeid(Logic::NavigateStartIOReq)},
        {"stop", [](auto& c) { c.NavigateStop(); }, typeid(Logic::NavigateStopIOReq)},
        {"pause", [](auto& c) { c.NavigatePause(); }, typeid(Logic::NavigatePauseIOReq)},
        {"prev", [](auto& c) { c.NavigatePrev(); }, typeid(Logic::NavigatePrevIOReq)},
        {"next", [](auto& c) { c.NavigateNext(); }, typeid(Logic::NavigateNextIOReq)},
        {"new events", [](auto& c) { c.EventGetNew(); }, typeid(Logic::EventGetNewIOReq)},
        {"all events", [](auto& c) { c.EventGetAll(); }, typeid(Logic::EventGetAllIOReq)},
        {"delete event", [](auto& c) { c.EventDelete(L"e1"); }, typeid(Logic::EventDeleteIOReq)},
        {"check", [](auto& c) { c.UpdateCheck(true); }, typeid(Logic::UpdateCheckIOReq)},
        {"download", [](auto& c) { c.UpdateDownload(L"Lumivale.exe"); },
         typeid(Logic::UpdateDownloadIOReq)},
        {"install", [](auto& c) { c.UpdateInstall(L"/x"); }, typeid(Logic::UpdateInstallIOReq)},
    };
    for (const Queuing& row : table) {
        SCOPED_TRACE(row.name);
        // Cleared for each row, so the size of 1 checks this operation alone and catches both a
        // missing job and an extra one.
        controller.Queued.clear();
        row.op(controller);
        ASSERT_EQ(controller.Queued.size(), 1U);
        // typeid of the dereferenced pointer gives the job's dynamic type, so a class derived from
        // the expected one fails too, where a dynamic_cast would let it pass.
        EXPECT_EQ(std::type_index(typeid(*controller.Queued[0])), row.job);
    }
    // Queuing is silent: after the whole table no event was raised, since whatever a job reports
    // comes only when it runs, and none ran here.
    EXPECT_TRUE(provider->EventNames().empty());

    // What decides about the job: the account, the waiting mark, who asked for the check.
    controller.Queued.clear();
    controller.AccountLogin(nullptr);
    // A context is given this time, but its user has an empty login and password, so there is no
    // account to sign in and no job is queued.
    controller.AccountLogin(std::make_shared<Logic::UserContext>(
        provider, std::make_shared<Logic::ConfigSection>(std::make_shared<Logic::User>(L"", L""))));
    controller.RecordPutPending(MakeRecord(false));
    controller.RecordPutPending(nullptr);
    EXPECT_TRUE(controller.Queued.empty());
    // The argument says whether a person asked for the check, and IsAutomatic is its opposite:
    // false here gives an automatic job, true on the next line gives one that is not. The jobs are
    // read back in that order.
    controller.UpdateCheck(false);
    controller.UpdateCheck(true);
    ASSERT_EQ(controller.Queued.size(), 2U);
    EXPECT_TRUE(dynamic_cast<Logic::UpdateCheckIOReq&>(*controller.Queued[0]).IsAutomatic);
    EXPECT_FALSE(dynamic_cast<Logic::UpdateCheckIOReq&>(*controller.Queued[1]).IsAutomatic);
    provider->ResetUserContext();
}

// These operations raise one event each on the provider at once and queue nothing. The table holds
// the expected event name and, where the event carries one, the window id.
TEST_F(ControllerTest, ViewAndApplicationOperationsRaiseTheirEvents) {
    struct Raising {
        Op op;
        std::wstring event;
        int window;  // -1: the event carries none
    };
    std::vector<Raising> table{
        {[](auto& c) { c.ApplicationStartup(); }, L"ApplicationStartup", -1},
        {[](auto& c) { c.ApplicationExit(); }, L"ApplicationExit", -1},
        {[](auto& c) { c.ApplicationClose(); }, L"ApplicationClose", -1},
        {[](auto& c) { c.ApplicationRestoreWindow(); }, L"ApplicationRestoreWindow", -1},
        {[](auto& c) { c.ApplicationToggleWindowMode(); }, L"ApplicationToggleWindowMode", -1},
        {[](auto& c) { c.ScreenSaverStarted(); }, L"ScreenSaverStarted", -1},
        {[](auto& c) { c.ScreenSaverStopped(); }, L"ScreenSaverStopped", -1},
        {[](auto& c) { c.CloseAllWindows(); }, L"WindowCloseAll", -1},
        {[](auto& c) { c.NotifyWindowOpened(7); }, L"WindowOpened", 7},
        {[](auto& c) { c.NotifyWindowClosed(8); }, L"WindowClosed", 8},
        {[](auto& c) { c.CloseWindow(9); }, L"WindowAboutClosed", 9},
        {[](auto& c) { c.OpenMessageNotification(L"hi"); }, L"WindowNotifyMessageOpen", -1},
        {[](auto& c) { c.OpenUpdateNotification(L"Lumivale.exe", 1); }, L"WindowNotifyUpdateOpen",
         -1},
        {[](auto& c) { c.OpenEventsNotification({}); }, L"WindowNotifyEventsOpen", -1},
    };
// The included list expands this macro once per view, and each entry adds two rows, one for
// opening and one for closing, with the same id. The macro must be defined before the include, and
// is undefined after it so that the name does not leak.
#define LUMIVALE_VIEW(open, close, id)                                      \
    table.push_back({[](auto& c) { c.open(); }, L"WindowAboutOpened", id}); \
    table.push_back({[](auto& c) { c.close(); }, L"WindowAboutClosed", id});
#include "logic/account/jobs/controller_views.inc"
#undef LUMIVALE_VIEW
    // Fourteen rows are written out above, so the view list must add twenty, which is ten views
    // with two rows each. Adding a view to the list means raising this number by two.
    EXPECT_EQ(table.size(), 34U);
    for (const Raising& row : table) {
        SCOPED_TRACE(row.event);
        provider->ClearRecords();
        row.op(controller);
        // The whole list is compared, so a second event fails the row as well. Being an ASSERT, it
        // also stops before the window id is read from an event that was never raised.
        ASSERT_EQ(provider->EventNames(), std::vector<std::wstring>{row.event});
        if (row.window >= 0) {
            const auto opened = provider->Events<Ev::WindowAboutOpened>();
            const auto closed = provider->Events<Ev::WindowAboutClosed>();
            const auto shown = provider->Events<Ev::WindowOpened>();
            const auto hidden = provider->Events<Ev::WindowClosed>();
            // Exactly one of the four lists is filled, because the records were cleared and one
            // event was matched. The last branch indexes without a check, so a row with an id for
            // some other event would read an empty vector.
            const int id = !opened.empty()   ? opened[0].GetWindowId()
                           : !closed.empty() ? closed[0].GetWindowId()
                           : !shown.empty()  ? shown[0].GetWindowId()
                                             : hidden[0].GetWindowId();
            EXPECT_EQ(id, row.window);
        }
    }
    // Queued is not cleared anywhere in this test, so this covers every row of the table together.
    EXPECT_TRUE(controller.Queued.empty());

    provider->ClearRecords();
    controller.ShowRecordStream(record);
    std::vector<std::wstring> calls = provider->Calls();
    // Lookups of the context are dropped because their number is no concern of this test. What
    // remains is compared in order: windows closed, then the playlist filter reset, then the item
    // set.
    std::erase(calls, L"GetUserContext");
    EXPECT_EQ(calls, (std::vector<std::wstring>{L"CloseAllWindows", L"ResetPlaylistFilter",
                                                L"SetCurrentItem"}));
}

TEST_F(ControllerTest, TimersAreClearedBeforeTheyAreSetUp) {
    controller.StartTimers();
    // The second start must replace the first one's entries and not add to them: two clears, yet
    // still two entries.
    controller.StartTimers();
    EXPECT_EQ(controller.Clears, 2);
    ASSERT_EQ(controller.Scheduled.size(), 2U);
    const auto& check = *controller.Scheduled[0];
    const auto& poll = *controller.Scheduled[1];
    EXPECT_TRUE(dynamic_cast<Logic::UpdateCheckIOReq&>(*check.Request).IsAutomatic);
    // The interval is 24 hours in milliseconds: 24 * 60 * 60 * 1000 = 86400000. The poll below
    // runs every 60000 ms, once a minute.
    EXPECT_EQ(check.Interval, std::chrono::milliseconds(86400000));
    EXPECT_TRUE(check.LastRun.has_value());  // first run one interval later
    EXPECT_TRUE(dynamic_cast<Logic::EventGetNewIOReq&>(*poll.Request).IsAutomatic);
    EXPECT_EQ(poll.Interval, std::chrono::milliseconds(60000));
    EXPECT_FALSE(poll.LastRun.has_value());  // due at once
    controller.StopTimers();
    EXPECT_TRUE(controller.Scheduled.empty());
}

TEST_F(ControllerTest, NothingHappensOnceTheProviderIsGone) {
    // Releases the fixture's reference. The controller must not keep the provider alive itself, or
    // the operations below would still find one and queue their jobs.
    provider.reset();
    controller.RecordPut(L"/p/a.jpg", L"");
    controller.EventGetNew();
    controller.OpenLoginWindow();
    controller.ApplicationExit();
    controller.StartTimers();
    controller.ShowRecordStream(record);
    controller.CancelUploads();
    EXPECT_FALSE(controller.UpdateInstallNow(L"/x"));
    EXPECT_TRUE(controller.Queued.empty());
    EXPECT_TRUE(controller.Scheduled.empty());
    // StartTimers has to look for the provider before it clears: a clear done first would count 1
    // here even though nothing was scheduled.
    EXPECT_EQ(controller.Clears, 0);
}

TEST_F(ControllerTest, CancelUploadsEndsEveryQueuedUploadInAFailure) {
    auto context = lumivale::test::SignIn(provider, "alice@example.org", "secret");
    // The real controller is needed here, as the recording one never puts a job on the queue that
    // CancelUploads searches.
    Logic::Controller real(provider);
    // Holds the queue's worker until Release, and must come before the first RecordPut. Otherwise
    // an upload could start before the cancel and the count of dropped jobs would depend on
    // timing.
    lumivale::test::HeldWorker worker;
    provider->SetAnswer(L"NavigateNext", true);
    // The first path appears twice on purpose: each queued upload is dropped and reported by
    // itself, so three puts give three failures, not one per distinct file.
    const std::vector<std::wstring> files = {L"/p/a.jpg", L"/p/b.jpg", L"/p/a.jpg"};
    for (const auto& file : files) {
        real.RecordPut(file, L"");
    }
    // A job of another kind queued behind the uploads, to show that the cancel picks out uploads
    // and does not empty the queue.
    real.NavigateNext();
    real.CancelUploads();
    // Raised by the cancel itself, one per dropped job, in queue order.
    const auto failed = provider->Events<Ev::RecordPutFailed>();
    ASSERT_EQ(failed.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(failed[i].GetFile(), files[i]);
        EXPECT_EQ(failed[i].GetMessage(), L"Upload cancelled.");
    }
    worker.Release();
    // The other jobs stay queued and run.
    ASSERT_TRUE(provider->WaitForEvents(files.size() + 1));
    // rfind with position 0 can match only at the start, so this tests that the last event's name
    // begins with NavigateNext, whatever follows it.
    EXPECT_EQ(provider->EventNames().back().rfind(L"NavigateNext", 0), 0U);
    EXPECT_EQ(provider->Count<Ev::RecordPutStarted>(), 0U);
    real.CancelUploads();
    EXPECT_EQ(provider->Count<Ev::RecordPutFailed>(), files.size()) << "nothing left to drop";
    provider->ResetUserContext();
}

TEST(ControllerTokens, CommandJobsUseTheAccountsTokenAsItIsWhenTheyRun) {
    lumivale::test::Service service;
    service.export_environment();
    // The endpoints are reset after the environment is exported so that they point at this
    // service. The end of the test repeats this in the same order, clearing first, so that later
    // tests do not keep its addresses.
    Interop::ResetEndpoints();
    const auto alice = service.add_account("alice@example.org", "old");
    auto provider = RecordingProvider::Create();
    auto context = lumivale::test::SignIn(provider, alice.uid, alice.password);
    Logic::EventGetAllIOReq job(provider);  // built with the old password's token

    // The service now accepts only the new password's hash, and the context is given the new
    // password next. Both happen after the job was built, so a token stored at construction would
    // be refused.
    service.store().with([&](auto& state) {
        state.accounts.at(alice.uid).hash = lumivale::service::password_hash("new");
    });
    context->SetPassword(L"new");
    EXPECT_TRUE(job.Execute());
    // The expected header is rebuilt from the login and the hash of the new password, so the test
    // pins the token that was sent and not just that the call succeeded.
    EXPECT_EQ(service.last_request("/getallevents").header("Authorization"),
              "Basic " + lumivale::service::make_token(alice.uid,
                                                       lumivale::service::password_hash("new")));
    provider->ResetUserContext();
    lumivale::test::Service::clear_environment();
    Interop::ResetEndpoints();
}

// The password reset sends only a text of an address's form; any other ends in its failure with
// nothing sent, whoever queued it.
TEST(ControllerTokens, APasswordResetSendsNoMalformedAddress) {
    lumivale::test::Service service;
    service.export_environment();
    Interop::ResetEndpoints();
    service.add_account("alice@example.org", "old");
    auto provider = RecordingProvider::Create();
    // Three ways to miss the form: no at sign, nothing after the at sign, and further text after a
    // space.
    for (const std::wstring address : {L"alice", L"alice@", L"alice@example.org x"}) {
        EXPECT_FALSE(Logic::AccountPasswordResetIOReq(address, provider).Execute());
    }
    EXPECT_EQ(provider->Count<Ev::AccountPasswordResetFailed>(), 3U);
    EXPECT_TRUE(service.requests_to("/resetpassword").empty());
    // The same job with a well-formed address does reach the service, which shows that the empty
    // request list above comes from the refusal and not from an endpoint that was never connected.
    // No account is signed in for it.
    EXPECT_TRUE(Logic::AccountPasswordResetIOReq(L"alice@example.org", provider).Execute());
    EXPECT_EQ(service.requests_to("/resetpassword").size(), 1U);
    lumivale::test::Service::clear_environment();
    Interop::ResetEndpoints();
}

}  // namespace
