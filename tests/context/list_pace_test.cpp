// A photo list, or its descriptions, that the service pauses after their first bytes (a large
// account's list made in parts) is read whole across a pause longer than the call time-out; one
// that falls silent past the wait of a streamed reply fails, and the store keeps every photo it
// held: a list that was not read whole removes nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "interop/endpoints.h"
#include "interop/network_server.h"
#include "logic/account/jobs/record_jobs.h"
#include "tests/context/context_world.h"
#include "tests/context/sign_in_fixture.h"

namespace {

using Interop::NetworkServer;
using lumivale::test::Fault;
using lumivale::test::FaultKind;
using lumivale_test::MakeAccountContext;
using lumivale_test::RecordRows;
using lumivale_test::Seed;
using lumivale_test::SignInTest;
using lumivale_test::W;

TEST_F(SignInTest, AListIsReadAcrossAPauseAndOneSilentPastItsWaitRemovesNothing) {
    using std::chrono::milliseconds;
    // Past the call time-out, by more than the second at which a silent transfer is looked at;
    // the wait of a streamed reply here is as much again.
    constexpr milliseconds kPause{NetworkServer::DefaultCallTimeoutMs + 2000};
    constexpr std::int32_t kWaitMs = 2 * static_cast<std::int32_t>(kPause.count());
    const auto world = Seed(service, 0, 6, 0);
    const auto context = MakeAccountContext(provider, world.uid, world.password);
    ASSERT_TRUE(SignIn(context));
    const std::wstring path = context->GetCacheDatabase()->GetDatabasePath();
    ASSERT_EQ(RecordRows(path).size(), 6u);
    // The programs' endpoint, its call time-out the default one and its streamed wait shorter.
    const Interop::TransportSettings settings = Interop::LoadTransportSettings();
    Interop::SetEndpoint(Interop::EndpointKind::Service,
                         std::make_shared<NetworkServer>(settings.ServiceUrl, settings.CaFile,
                                                         NetworkServer::DefaultCallTimeoutMs,
                                                         settings.CallDeadlineMs, true, kWaitMs));

    const struct {
        const char* name;
        const char* operation;
        milliseconds pause;  // after the reply's first bytes
        bool read;
    } cases[] = {
        // Silent until the service stops.
        {"the list silent past its wait", "/getusermedia", std::chrono::minutes(10), false},
        {"its descriptions silent past their wait", "/xml/1.0/getdescription",
         std::chrono::minutes(10), false},
        {"the list paused", "/getusermedia", kPause, true},
        {"its descriptions paused", "/xml/1.0/getdescription", kPause, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stored = RecordRows(path);
        // A photo deleted elsewhere: a list read whole leaves the store without it.
        service.store().with([&](lumivale::service::State& state) {
            state.erase_media(std::string(state.media_of(world.uid).front()->guid));
        });
        Fault fault = lumivale::test::Service::fault_for(FaultKind::paused, c.operation);
        fault.piece = 64;
        fault.every = c.pause;
        service.add_fault(fault);
        // One attempt: the job's retries would each wait as long again.
        Logic::RecordRefreshIOReq refresh(W(world.uid), provider);
        refresh.MaxRetries = 0;
        EXPECT_EQ(refresh.Execute(), c.read);
        if (c.read) {
            EXPECT_EQ(RecordRows(path).size(), service.store().media_of(world.uid).size());
        } else {
            EXPECT_EQ(RecordRows(path), stored);
        }
        service.clear_faults();
    }
}

}  // namespace
