// The five slideshow command jobs: provider answer -> event, failures, a gone or closed
// provider, and commands run in the order given through the queue.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "logic/account/jobs/io_req_manager.h"
#include "logic/account/jobs/navigate_jobs.h"
#include "tests/support/recording_provider.h"

namespace {

using lumivale::test::RecordingProvider;

// One row per job. The slot is both the key under which the provider's answer is set and the name
// it records for the call; the two numbers are the event ids expected for a true and a false
// answer.
struct Command {
    const wchar_t* slot;
    std::shared_ptr<Logic::IOReq> (*make)(const std::shared_ptr<Logic::IRecordCacheProvider>&);
    int on_true;
    int on_false;
};

// Gives every job type the same function signature, so the table can store its factory as a plain
// pointer.
template <class Job>
std::shared_ptr<Logic::IOReq> Make(const std::shared_ptr<Logic::IRecordCacheProvider>& provider) {
    return std::make_shared<Job>(provider);
}

// Row order matters: the queue test adds the jobs in this order and expects their event ids in the
// same one.
const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {L"NavigateStart", &Make<Logic::NavigateStartIOReq>, 26, 27},
        {L"NavigateStop", &Make<Logic::NavigateStopIOReq>, 30, 31},
        {L"NavigatePause", &Make<Logic::NavigatePauseIOReq>, 28, 29},
        {L"NavigatePrev", &Make<Logic::NavigatePrevIOReq>, 32, 34},
        {L"NavigateNext", &Make<Logic::NavigateNextIOReq>, 35, 37},
    };
    return commands;
}

TEST(NavigateJobs, TheProvidersAnswerChoosesTheEvent) {
    for (const Command& command : Commands()) {
        for (const bool answer : {true, false}) {
            // A new provider for each pass keeps earlier calls and events out of the exact
            // comparisons below.
            auto provider = RecordingProvider::Create();
            provider->SetAnswer(command.slot, answer);
            auto job = command.make(provider);
            EXPECT_EQ(job->Execute(), answer);
            EXPECT_EQ(provider->Calls(), std::vector<std::wstring>{command.slot});
            EXPECT_EQ(provider->EventIds(),
                      std::vector<int>{answer ? command.on_true : command.on_false});
        }
    }
}

TEST(NavigateJobs, AFailureOfAnyKindRaisesTheFailureEventOnce) {
    for (const Command& command : Commands()) {
        for (int kind = 0; kind < 2; ++kind) {
            auto provider = RecordingProvider::Create();
            // The answer is set to true so that the on_false event can only come from the
            // exception.
            provider->SetAnswer(command.slot, true);
            // Kind 0 throws one of the program's own exceptions, kind 1 a standard one; Execute
            // must turn both into a false result and let neither escape.
            provider->SetAction(command.slot, [kind] {
                if (kind == 0) {
                    throw core::invalid_operation_exception("no scene");
                }
                throw std::runtime_error("foreign");
            });
            EXPECT_FALSE(command.make(provider)->Execute());
            EXPECT_EQ(provider->EventIds(), std::vector<int>{command.on_false});
        }
    }
}

TEST(NavigateJobs, AGoneOrClosedProviderRaisesNothing) {
    for (const Command& command : Commands()) {
        auto provider = RecordingProvider::Create();
        provider->SetAnswer(command.slot, true);
        // The job is built while the provider is still open, so the closing is noticed at Execute,
        // before any call reaches the provider.
        auto job = command.make(provider);
        provider->CloseDispatcher();
        EXPECT_FALSE(job->Execute());
        EXPECT_TRUE(provider->Calls().empty());

        // The temporary provider is the only reference the test creates, and it ends with this
        // statement, before Execute runs.
        auto gone = command.make(RecordingProvider::Create());
        EXPECT_FALSE(gone->Execute());
    }
}

TEST(NavigateJobs, QueuedCommandsRunInTheOrderGiven) {
    auto provider = RecordingProvider::Create();
    // Only NavigateNext is answered with true. The other four commands therefore raise their
    // on_false ids 27, 31, 29 and 34, and the two NavigateNext jobs raise 35 each.
    provider->SetAnswer(L"NavigateNext", true);
    {
        Logic::IOReqManager queue;
        for (const Command& command : Commands()) {
            queue.Add(command.make(provider));
        }
        queue.Add(std::make_shared<Logic::NavigateNextIOReq>(provider));
        // Waiting inside the block matters: the queue is destroyed at its end, and jobs still
        // queued at a shutdown are dropped without running.
        ASSERT_TRUE(provider->WaitForEvents(6));
    }
    EXPECT_EQ(provider->EventIds(), (std::vector<int>{27, 31, 29, 34, 35, 35}));
}

}  // namespace
