// The service address a sign-in is given: one written with an upper-case scheme is the same
// https address; one the transport refuses (plain http, or unreadable) is named in the sign-in's
// failure, without the user name and password written into it, and nothing is sent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "interop/endpoints.h"
#include "logic/account/jobs/account_login.h"
#include "tests/context/context_world.h"

namespace {

using lumivale_test::FreshMediaFolder;
using lumivale_test::MakeAccountContext;
using lumivale_test::Seed;
using lumivale_test::SlotProvider;
using lumivale_test::W;

class ServiceAddressTest : public lumivale_test::ContextTest {
protected:
    // Signs in with the service reached through the address, written as given.
    bool SignInThrough(const std::string& address) {
        ::setenv("LUMIVALE_SERVICE_URL", address.c_str(), 1);
        Interop::ResetEndpoints();
        provider->ClearRecords();
        service.clear_requests();
        return Logic::AccountLoginIOReq(
                   MakeAccountContext(provider, world.uid, world.password, FreshMediaFolder()),
                   provider)
            .Execute();
    }

    std::shared_ptr<SlotProvider> provider = SlotProvider::Create();
    lumivale_test::World world = Seed(service, 0, 0, 0);
    // "127.0.0.1:<port>/lumivale": the service's address after its scheme.
    std::string rest = service.service_url().substr(std::string("https://").size());
};

TEST_F(ServiceAddressTest, ARefusedAddressIsNamedWithoutItsCredentials) {
    struct Case {
        std::string address;
        std::wstring text;
    };
    const std::wstring shown = W(rest);
    const Case cases[] = {
        {"http://someone:s3cret@" + rest,
         L"Unable to sign in. The address 'http://" + shown +
             L"' is not an https address: nothing is sent to it over an unprotected connection."},
        {"HTTP://" + rest,
         L"Unable to sign in. The address 'HTTP://" + shown +
             L"' is not an https address: nothing is sent to it over an unprotected connection."},
        {"https://someone-s3cret@" + rest,
         L"Unable to sign in. The address 'https://" + shown +
             L"' cannot be read as an address: nothing is sent to it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_FALSE(SignInThrough(c.address));
        const auto failed = provider->Events<Logic::Event::AccountLogInFailed>();
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed[0].GetMessage(), c.text);
        EXPECT_EQ(failed[0].GetMessage().find(L"s3cret"), std::wstring::npos);
        EXPECT_TRUE(service.requests().empty());
        EXPECT_FALSE(provider->GetUserContext());
    }
}

TEST_F(ServiceAddressTest, AnUpperCaseSchemeIsTheSameHttpsAddress) {
    for (const std::string scheme : {"HTTPS://", "Https://"}) {
        SCOPED_TRACE(scheme);
        EXPECT_TRUE(SignInThrough(scheme + rest));
        EXPECT_EQ(provider->Count<Logic::Event::AccountLogInSucceeded>(), 1u);
        EXPECT_FALSE(service.requests().empty());
        provider->ResetUserContext();
    }
}

}  // namespace
