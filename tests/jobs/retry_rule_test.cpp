// The run and retry protocol of network jobs, as one table: retry settings x failure kinds ->
// attempts, events and connection reports; then the rules around it (last outcome, periodic
// reuse, bound context, the class table).
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/net/cancel_flag.h"
#include "logic/account/jobs/job_settings.h"
#include "tests/jobs/job_fakes.h"
#include "tests/support/own_calls.h"

namespace {

using Logic::Event::FriendRefreshFailed;
using Logic::Event::FriendRefreshSucceeded;
using lumivale::test::RecordingProvider;
using lumivale_test::MakeContext;
using lumivale_test::ScriptedJob;
using lumivale_test::Step;

// The kinds come about in two ways. EmptyToken, ProviderGone and Closed are states the test sets
// up around the job before it runs; the others are exceptions that the scripted step throws from
// inside an attempt.
enum class Failure {
    Network,
    Unverified,  // the service's certificate does not verify
    Forbidden,
    Core,
    ReplyTooLong,  // the service answered past what a reply may hold
    Foreign,
    Memory,
    Unknown,
    EmptyToken,
    ProviderGone,
    Closed,
    Cancelled  // the program's exit cancels the thread's requests while one runs
};

// The name becomes part of the generated test's name, where gtest accepts only letters, digits and
// underscores, and it must differ from row to row.
struct Row {
    Failure failure;
    const char* name;
};

// Returns a step rather than throwing here, so the exception is raised inside the job's attempt,
// and anew on each re-run of the same step.
Step ThrowerOf(Failure failure) {
    switch (failure) {
        case Failure::Network:
            return [] { throw core::http_exception("Connection to the server failed.", 0); };
        case Failure::Unverified:
            return [] {
                throw core::identity_exception("The server's identity could not be verified.");
            };
        case Failure::Forbidden:
            return [] { throw core::http_exception("StatusCode: 403", 403); };
        case Failure::Core:
            return [] { throw core::invalid_operation_exception("ContactToUnknownUid"); };
        case Failure::ReplyTooLong:
            return
                [] { throw core::reply_too_long_exception("The reply is longer than the limit."); };
        case Failure::Foreign:
            return [] { throw std::invalid_argument("stoi"); };
        case Failure::Memory:
            return [] { throw std::bad_alloc(); };
        // The exception has the type and the status 0 of the Network case; only the thread's
        // cancelled flag tells the two apart. The step reaches that flag through Current(), so the
        // job must run inside a CancelScope.
        case Failure::Cancelled:
            return [] {
                Engine::Net::CancelFlag::Current()->Cancel();
                throw core::http_exception("The request was cancelled.", 0);
            };
        // An int is no std::exception, so only a catch-all handler can stop it. The three set-up
        // states get this step as well, but for them it must not run at all.
        default:
            return [] { throw 42; };
    }
}

class RetryTable : public testing::TestWithParam<std::tuple<std::uint32_t, Row>> {};

TEST_P(RetryTable, AttemptsEventsAndConnectionReports) {
    const auto [max_retries, row] = GetParam();
    auto provider = RecordingProvider::Create();
    const bool no_token = row.failure == Failure::EmptyToken;
    std::shared_ptr<Logic::UserContext> context;
    // For EmptyToken no user context is made current before the job is built. The job is still
    // run, and must end without an attempt or an event.
    if (!no_token) {
        context = MakeContext(provider, L"alice@example.org");
        provider->SetUserContext(context);
    }
    ScriptedJob job(provider, {ThrowerOf(row.failure)}, max_retries);
    // Closed only after the job was built, so that the run, not the construction, meets the closed
    // dispatcher.
    if (row.failure == Failure::Closed) {
        provider->CloseDispatcher();
    }
    // Watches the provider without owning it. Once the test drops its own pointer, the check for
    // expiry at the end shows that neither the job nor the context, which both still exist, keeps
    // the provider alive.
    std::weak_ptr<RecordingProvider> watch = provider;
    if (row.failure == Failure::ProviderGone) {
        provider.reset();
    }
    // The job's own connection reports: going offline schedules a liveness poll on the worker.
    std::optional<lumivale::test::ThreadCalls> own;
    // Stays empty for ProviderGone, which leaves nothing to watch; it may be dereferenced only
    // under the same check of the provider.
    if (provider) {
        own.emplace(*provider);
    }

    {
        // Gives this thread a fresh flag for the Cancelled step to cancel. The inner block ends
        // the scope right after the run, so the cancelled flag is not left in place for the checks
        // that follow.
        const Engine::Net::CancelScope scope(std::make_shared<Engine::Net::CancelFlag>());
        EXPECT_FALSE(job.Execute());
    }

    // The expected counts start at zero and stay there for EmptyToken, ProviderGone and Closed:
    // the run fails before its first attempt and says nothing about it.
    std::size_t attempts = 0;
    std::size_t failures = 0;
    std::size_t offline = 0;
    std::size_t unverified = 0;
    switch (row.failure) {
        // The only kind here that uses up its retries: a setting of 2 gives 3 attempts. The event
        // and the offline report come once for the whole run, not once per attempt.
        case Failure::Network:
            attempts = max_retries + 1;
            failures = 1;
            offline = 1;
            EXPECT_EQ(job.RetryCount, max_retries);
            EXPECT_EQ(job.LastFailure, L"Connection to the server failed.");
            break;
        case Failure::Unverified:
            // No re-run at once (it meets the same certificate), and the connection is reported
            // as not verified, not as merely offline.
            attempts = 1;
            failures = 1;
            unverified = 1;
            // One attempt, yet no give-up: this sets it apart from the kinds below, which also
            // stop after one attempt but do set GiveUp.
            EXPECT_FALSE(job.GiveUp);
            EXPECT_EQ(job.LastFailure, L"The server's identity could not be verified.");
            break;
        case Failure::Cancelled:
            // No re-run: the attempt that was cut off is the last one.
            attempts = 1;
            // The cut-off attempt is still reported like a lost connection, with one failure event
            // and one offline report, whatever the retry setting.
            failures = 1;
            offline = 1;
            EXPECT_EQ(job.LastFailure, L"The request was cancelled.");
            break;
        case Failure::Forbidden:
        case Failure::Core:
        case Failure::ReplyTooLong:  // the same answer comes again, and nobody is offline
        case Failure::Foreign:
        case Failure::Memory:
        case Failure::Unknown:
            attempts = 1;
            failures = 1;
            // Stopping after one attempt is a decision of the job here, not a used-up count, so
            // GiveUp must be set even with 3 retries allowed. No connection report is expected, as
            // these failures do not show that the service is out of reach.
            EXPECT_TRUE(job.GiveUp);
            break;
        default:
            break;
    }
    // Checked without the provider too, since the counter belongs to the job.
    EXPECT_EQ(job.Attempts, attempts);
    if (provider) {
        EXPECT_EQ(provider->Count<FriendRefreshFailed>(),
                  row.failure == Failure::Closed ? 0 : failures);
        EXPECT_EQ(provider->Count<FriendRefreshSucceeded>(), 0U);
        EXPECT_EQ(own->Count(L"SetOffline"), offline);
        EXPECT_EQ(own->Count(L"SetUnverified"), unverified);
        // No failed run may report the connection as online, not even Forbidden, where the service
        // did answer.
        EXPECT_EQ(own->Count(L"SetOnline"), 0U);
    } else {
        EXPECT_TRUE(watch.expired());
    }
    // The refusal is worded for the user: the exception's own "StatusCode: 403" must not come
    // through, whereas Network keeps the text of its exception.
    if (row.failure == Failure::Forbidden) {
        EXPECT_EQ(job.LastFailure,
                  L"Join Lumivale (it's free) to share favorite photos with friends.");
    }
}

// Three retry settings times twelve rows make 36 tests. The name joins the row and the setting, so
// Network with 2 retries is "network_2".
INSTANTIATE_TEST_SUITE_P(
    Table, RetryTable,
    testing::Combine(
        testing::Values(1U, 2U, 3U),
        testing::Values(Row{Failure::Network, "network"}, Row{Failure::Unverified, "unverified"},
                        Row{Failure::Forbidden, "forbidden"}, Row{Failure::Core, "core"},
                        Row{Failure::ReplyTooLong, "reply_too_long"},
                        Row{Failure::Foreign, "foreign"}, Row{Failure::Memory, "memory"},
                        Row{Failure::Unknown, "unknown"}, Row{Failure::EmptyToken, "empty_token"},
                        Row{Failure::ProviderGone, "provider_gone"}, Row{Failure::Closed, "closed"},
                        Row{Failure::Cancelled, "cancelled"})),
    [](const auto& param_info) {
        return std::string(std::get<1>(param_info.param).name) + "_" +
               std::to_string(std::get<0>(param_info.param));
    });

// Each test gets its own provider, created with the fixture, and alice's context is current before
// the test body builds a job.
class RetryRule : public testing::Test {
protected:
    void SetUp() override {
        context = MakeContext(provider, L"alice@example.org");
        provider->SetUserContext(context);
    }
    std::shared_ptr<RecordingProvider> provider = RecordingProvider::Create();
    std::shared_ptr<Logic::UserContext> context;
};

// The first attempt fails and the second succeeds. The failure in between must leave no trace
// outside: no failure event and no offline report, one success event, and the retry count back at
// 0.
TEST_F(RetryRule, ARetryThatSucceedsMakesTheRunSucceed) {
    ScriptedJob job(provider, {ThrowerOf(Failure::Network), lumivale_test::kSucceeds});
    EXPECT_TRUE(job.Execute());
    EXPECT_EQ(job.Attempts, 2U);
    EXPECT_EQ(job.RetryCount, 0U);
    EXPECT_EQ(provider->Count<FriendRefreshFailed>(), 0U);
    EXPECT_EQ(provider->Count<FriendRefreshSucceeded>(), 1U);
    EXPECT_EQ(provider->CallCount(L"SetOnline"), 1U);
    EXPECT_EQ(provider->CallCount(L"SetOffline"), 0U);
}

TEST_F(RetryRule, EveryRunOfAReusedJobStartsAfresh) {
    // A periodic job: the same object run again after a used-up run and after a give-up.
    ScriptedJob job(provider, {ThrowerOf(Failure::Network)}, 2);
    const lumivale::test::ThreadCalls own(*provider);
    EXPECT_FALSE(job.Execute());
    EXPECT_FALSE(job.Execute());
    // Attempts adds up over the runs: two runs of 1 + 2 attempts make 6. A retry count carried
    // over from the first run would leave the second a single attempt, 4 in all.
    EXPECT_EQ(job.Attempts, 6U);
    EXPECT_EQ(provider->Count<FriendRefreshFailed>(), 2U);
    // Counted on this thread: the liveness poll that going offline schedules runs on the worker.
    EXPECT_EQ(own.Count(L"SetOffline"), 2U);

    // A give-up must not outlast its run either: the next one succeeds and clears GiveUp.
    job.Script = {ThrowerOf(Failure::Core)};
    EXPECT_FALSE(job.Execute());
    EXPECT_TRUE(job.GiveUp);
    job.Script = {ThrowerOf(Failure::Network), lumivale_test::kSucceeds};
    EXPECT_TRUE(job.Execute());
    EXPECT_FALSE(job.GiveUp);
    EXPECT_EQ(own.Count(L"SetOnline"), 1U);
}

TEST_F(RetryRule, AJobDoesNothingOnceItsAccountIsNoLongerCurrent) {
    ScriptedJob job(provider, {lumivale_test::kSucceeds});
    // The job is bound to the account that was current when it was built; the token it took then
    // does not follow a later change.
    EXPECT_EQ(job.Token, context->GetAuthorizationToken());
    EXPECT_FALSE(job.Token.empty());

    auto other = MakeContext(provider, L"bob@example.org");
    provider->SetUserContext(other);
    // Drops what was recorded up to the account change, so the checks below see only what comes
    // after it.
    provider->ClearRecords();
    EXPECT_FALSE(job.Execute());
    // The second way to lose the account: first another one was current, now none is. Both runs
    // must end before an attempt, without an event or an offline report.
    provider->ResetUserContext();
    EXPECT_FALSE(job.Execute());
    EXPECT_EQ(job.Attempts, 0U);
    EXPECT_TRUE(provider->EventIds().empty());
    EXPECT_EQ(provider->CallCount(L"SetOffline"), 0U);

    // A job built for the new account works for it.
    provider->SetUserContext(other);
    ScriptedJob fresh(provider, {lumivale_test::kSucceeds});
    EXPECT_TRUE(fresh.Execute());
    EXPECT_EQ(fresh.Token, other->GetAuthorizationToken());
}

// Unlike the Cancelled row of the table, the flag is set before the run. So there is no attempt to
// report, and neither an event nor an offline report may follow.
TEST_F(RetryRule, OnAThreadWhoseRequestsWereCancelledNoJobStartsAnAttempt) {
    // A job that runs another one inline (the sign-in) after the exit began.
    const auto flag = std::make_shared<Engine::Net::CancelFlag>();
    const Engine::Net::CancelScope scope(flag);
    flag->Cancel();
    ScriptedJob job(provider, {lumivale_test::kSucceeds});
    EXPECT_FALSE(job.Execute());
    EXPECT_EQ(job.Attempts, 0U);
    EXPECT_TRUE(provider->EventIds().empty());
    EXPECT_EQ(provider->CallCount(L"SetOffline"), 0U);
}

TEST(JobTable, EveryClassHasItsSettings) {
    struct Expected {
        Logic::JobKind kind;
        const wchar_t* name;
        Logic::JobBase base;
        std::uint32_t retries;
        bool connectivity;
    };
    const std::vector<Expected> rows = {
        {Logic::JobKind::AccountLogin, L"AccountLoginIOReq", Logic::JobBase::IONetReq, 1, true},
        {Logic::JobKind::UpdateCheck, L"UpdateCheckIOReq", Logic::JobBase::IONetReq, 1, false},
        {Logic::JobKind::AccountGetProfile, L"AccountGetProfileIOReq", Logic::JobBase::IONetCmdReq,
         2, false},
        {Logic::JobKind::RecordStreamGet, L"RecordStreamGetIOReq", Logic::JobBase::IONetCmdReq, 3,
         false},
        {Logic::JobKind::EventGetNew, L"EventGetNewIOReq", Logic::JobBase::IONetCmdReq, 3, true},
        {Logic::JobKind::NavigateNext, L"NavigateNextIOReq", Logic::JobBase::IOReq, 0, false},
    };
    for (const auto& row : rows) {
        const Logic::JobSettings& settings = Logic::GetJobSettings(row.kind);
        // The kind is compared as well, so a lookup that lands on a neighbouring entry shows up
        // even where the other settings agree.
        EXPECT_EQ(settings.Kind, row.kind);
        EXPECT_STREQ(settings.Name, row.name);
        EXPECT_EQ(settings.Base, row.base);
        EXPECT_EQ(settings.MaxRetries, row.retries);
        EXPECT_EQ(settings.ReportsConnectivity, row.connectivity);
    }
    EXPECT_EQ(Logic::GetJobSettings(Logic::JobKind::EventGetNew).ErrorSeverity, 2);
    EXPECT_EQ(Logic::GetJobSettings(Logic::JobKind::AccountRegister).ErrorSeverity, 4);
    EXPECT_EQ(Logic::GetJobSettings(Logic::JobKind::NavigatePause).ErrorSeverity, 2);
}

}  // namespace
