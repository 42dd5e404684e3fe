// A signed-in session whose service starts presenting a certificate that does not verify: the
// jobs that meet it say so (not "offline") and leave the asking again to the liveness poll.
#include <gtest/gtest.h>

#include <string>

#include "interop/endpoints.h"
#include "logic/account/jobs/account_login.h"
#include "logic/account/jobs/event_jobs.h"
#include "logic/account/jobs/record_jobs.h"
#include "tests/context/context_world.h"
#include "tests/support/log_capture.h"
#include "tests/support/own_calls.h"

namespace {

using lumivale_test::FreshMediaFolder;
using lumivale_test::MakeAccountContext;
using lumivale_test::Seed;
using lumivale_test::SlotProvider;

class SessionIdentityTest : public lumivale_test::ContextTest {
protected:
    std::shared_ptr<SlotProvider> provider = SlotProvider::Create();
};

// Each job that meets the certificate tries once (another attempt at once meets the same
// certificate), raises its failure, and reports the service as not verified rather than offline.
TEST_F(SessionIdentityTest, ACertificateThatStopsVerifyingIsSaidAndNotRetriedAtOnce) {
    const auto world = Seed(service, 1, 1, 0);
    ASSERT_TRUE(
        Logic::AccountLoginIOReq(
            MakeAccountContext(provider, world.uid, world.password, FreshMediaFolder()), provider)
            .Execute());
    lumivale::test::Service::Config config;
    config.cert = lumivale::service::CertChoice::wrong_ca;
    lumivale::test::Service unverified(config);
    unverified.export_environment();
    Interop::ResetEndpoints();
    provider->ClearRecords();
    auto& log = lumivale_test::LogCapture::Instance();
    log.Clear();
    const lumivale::test::ThreadCalls own(*provider);

    EXPECT_FALSE(Logic::EventGetNewIOReq(provider).Execute());
    EXPECT_EQ(provider->Count<Logic::Event::EventGetNewFailed>(), 1u);
    std::size_t attempts = 0;
    for (const auto& entry : log.Entries()) {
        attempts += entry.message.find(L"EventGetNewIOReq") != std::wstring::npos &&
                    entry.message.find(L"identity") != std::wstring::npos;
    }
    EXPECT_EQ(attempts, 1u) << log.Text();
    EXPECT_FALSE(Logic::IsAliveIOReq(provider).Execute());
    EXPECT_EQ(own.Count(L"SetUnverified"), 2u);
    EXPECT_EQ(own.Count(L"SetOffline"), 0u);
    EXPECT_TRUE(unverified.requests().empty());
}

}  // namespace
