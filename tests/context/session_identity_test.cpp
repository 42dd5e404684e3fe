// A signed-in session whose service starts presenting a certificate that does not verify: the
// jobs that meet it say so (not "offline") and leave the asking again to the liveness poll.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "interop/endpoints.h"
#include "logic/account/context/connection_text.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/account_login.h"
#include "logic/account/jobs/event_jobs.h"
#include "logic/account/jobs/record_jobs.h"
#include "logic/model/record.h"
#include "logic/model/record_stream.h"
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

    // Signs in to an account of one photo and one friend on the test's service.
    bool SignIn() {
        const auto world = Seed(service, 1, 1, 0);
        return Logic::AccountLoginIOReq(
                   MakeAccountContext(provider, world.uid, world.password, FreshMediaFolder()),
                   provider)
            .Execute();
    }
    // A service that presents a certificate of a CA the programs do not trust.
    static lumivale::test::Service::Config WrongCa() {
        lumivale::test::Service::Config config;
        config.cert = lumivale::service::CertChoice::wrong_ca;
        return config;
    }

    // The texts of the message pop-ups asked for since the records were cleared.
    std::vector<std::wstring> Messages() const {
        std::vector<std::wstring> texts;
        for (const auto& event : provider->Events<Logic::Event::WindowNotifyMessageOpen>()) {
            texts.push_back(event.GetMessage());
        }
        return texts;
    }
    // Where the first event of that name was raised among all events; -1 when none was.
    std::ptrdiff_t FirstOf(const std::wstring& name) const {
        const auto names = provider->EventNames();
        const auto found = std::find(names.begin(), names.end(), name);
        return found == names.end() ? -1 : found - names.begin();
    }
};

// Each job that meets the certificate tries once (another attempt at once meets the same
// certificate), raises its failure, and reports the service as not verified rather than offline.
TEST_F(SessionIdentityTest, ACertificateThatStopsVerifyingIsSaidAndNotRetriedAtOnce) {
    ASSERT_TRUE(SignIn());
    lumivale::test::Service unverified(WrongCa());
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

// The message pop-up after a notification call the user asked for gives the reason the connection's
// signs give: the identity reason while the certificate does not verify (reported before the
// failure, so the pop-up reads it), and the service's trouble once the service merely cannot be
// reached (that reason replaced before the failure, never left over from the certificate).
TEST_F(SessionIdentityTest, TheMessagePopUpGivesTheReasonTheFailureLeaves) {
    ASSERT_TRUE(SignIn());
    const std::vector<std::wstring> unverified{Logic::SessionUnverifiedText};
    {
        lumivale::test::Service wrong(WrongCa());
        wrong.export_environment();
        Interop::ResetEndpoints();
        provider->ClearRecords();
        EXPECT_FALSE(Logic::EventGetAllIOReq(provider).Execute());
        EXPECT_EQ(Messages(), unverified);
        EXPECT_TRUE(provider->IsUnverified());
        EXPECT_GE(FirstOf(L"ConnectionStateChangedEvent"), 0);
        EXPECT_LT(FirstOf(L"ConnectionStateChangedEvent"), FirstOf(L"EventGetAllFailed"));

        provider->ClearRecords();
        EXPECT_FALSE(Logic::EventDeleteIOReq(provider, L"e-1").Execute());
        EXPECT_EQ(Messages(), unverified);
        EXPECT_TRUE(wrong.requests().empty());
    }
    // That service is gone: nothing answers at its address any more.
    provider->ClearRecords();
    const lumivale::test::ThreadCalls own(*provider);
    EXPECT_FALSE(Logic::EventGetAllIOReq(provider).Execute());
    EXPECT_EQ(Messages(), std::vector<std::wstring>{Logic::ServiceTroubleText});
    EXPECT_FALSE(provider->IsUnverified());
    EXPECT_EQ(own.Count(L"SetOffline"), 1u) << "reported once, before the failure";
    EXPECT_LT(FirstOf(L"ConnectionStateChangedEvent"), FirstOf(L"EventGetAllFailed"));
}

// A photo file fetched while the certificate does not verify: the service is reported as not
// verified before the failure is told, so the sign standing for the photo and the screensaver's
// message read that reason (a screensaver runs no other job that would say it).
TEST_F(SessionIdentityTest, APhotoFetchThatMeetsTheCertificateSaysWhyFirst) {
    ASSERT_TRUE(SignIn());
    std::shared_ptr<Logic::RecordStream> stream;
    for (const auto& [owner, records] : provider->GetUserContext()->GetRecords()->CopyRecords()) {
        for (const auto& record : records) {
            stream = record->GetStream(Logic::RecordStreamType::Original);
        }
    }
    ASSERT_NE(stream, nullptr);
    std::filesystem::remove(core::to_path(stream->GetLocalLink()));
    lumivale::test::Service wrong(WrongCa());
    wrong.export_environment();
    Interop::ResetEndpoints();
    provider->ClearRecords();
    EXPECT_FALSE(Logic::RecordStreamGetIOReq(provider, stream).Execute());
    EXPECT_TRUE(provider->IsUnverified());
    EXPECT_GE(FirstOf(L"ConnectionStateChangedEvent"), 0);
    EXPECT_LT(FirstOf(L"ConnectionStateChangedEvent"), FirstOf(L"RecordStreamGetFailed"));
    EXPECT_TRUE(wrong.requests().empty());
}

}  // namespace
