// Account operations against the local service: liveness, existence, registration with the
// password hash, the profile, renewing and resetting passwords; the exact documents, which of
// them carry "Authorization", the replies that fail, and that no secret reaches the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "core/exceptions.h"
#include "interop/account.h"
#include "interop/ops/account_ops.h"
#include "tests/interop/ops_support.h"
#include "tests/support/log_capture.h"
#include "tools/service/credentials.h"

namespace lumivale::test {
namespace {

using Interop::Account;
using Interop::RegisterAccountRequest;

// Adds nothing to ProtocolTest; the separate name groups the tests that use its live service, its
// account alice and her token. The AccountReplies tests further down are plain TESTs: they hand
// the client a fixed reply text through CannedReply, which lets them try malformed replies one by
// one. A new test belongs here when it checks what is sent or stored, and there when it checks how
// a reply is read.
class AccountOps : public ProtocolTest {};

TEST_F(AccountOps, IsAliveIsAnUnauthorizedGet) {
    // The request is built without a token, so it has no credentials it could send; the header
    // check below pins that down.
    EXPECT_TRUE(Interop::IsAliveRequest().Invoke());
    const auto sent = only_request("/isalive");
    EXPECT_EQ(sent.method, "GET");
    EXPECT_FALSE(sent.has_header("Authorization"));
}

TEST_F(AccountOps, IsAccountExistsSendsTheUidAlone) {
    EXPECT_TRUE(Interop::IsAccountExistsRequest(L"alice@example.org").Invoke());
    // An unknown uid is an ordinary answer, false, and not an exception.
    EXPECT_FALSE(Interop::IsAccountExistsRequest(L"nobody@example.org").Invoke());
    // Two calls were made, so the list of requests is fetched and its length asserted before
    // sent[0], the one for alice, is indexed.
    const auto sent = service.requests_to("/isaccountexists");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_FALSE(sent[0].has_header("Authorization"));
    // The whole body is compared, so attribute order, the blank before "/>" and the lack of a line
    // break after the prolog all count.
    EXPECT_EQ(sent[0].body,
              kProlog + "<lv:is-account-exists-request " + ns() + " uid=\"alice@example.org\" />");
}

TEST_F(AccountOps, RegisterSendsTheHashNeverThePassword) {
    // The password holds a blank and a non-ASCII letter, so the test also settles which encoding
    // is hashed.
    auto carol = std::make_shared<Account>(L"carol@example.org", L"Pa55 w\u00f6rd");
    const auto result = RegisterAccountRequest(carol).DoInvoke();
    // The result refers to the caller's own Account object; this compares pointers, not contents.
    EXPECT_EQ(result->GetAccount(), carol);
    EXPECT_EQ(result->GetStatus(), Interop::Status::Success());
    EXPECT_EQ(result->GetError(), nullptr);

    // The expected hash is taken over the UTF-8 bytes, where U+00F6 is c3 b6. A client that hashed
    // another encoding of the same password would fail both comparisons with this value below.
    const std::string hash = service::password_hash("Pa55 w\xc3\xb6rd");
    const auto sent = only_request("/registeraccount");
    EXPECT_FALSE(sent.has_header("Authorization"));
    // Unlike the existence request, this document has "\r\n" between the prolog and the root
    // element.
    EXPECT_EQ(sent.body, kProlog + "\r\n<lv:register-account-request " + ns() +
                             " uid=\"carol@example.org\" hash=\"" + hash + "\" />");
    // Only the ASCII start of the password is searched for, so a leak would be found whatever
    // encoding the rest of it had.
    EXPECT_EQ(sent.body.find("Pa55"), std::string::npos);
    // The service stores the hash just as it was sent, without hashing it again.
    EXPECT_EQ(service.store().account("carol@example.org")->hash, hash);

    // The same account again is refused with its own code.
    const auto again = RegisterAccountRequest(carol).DoInvoke();
    // The refusal comes back as a result with a status and an error, so callers must look at the
    // status; no exception tells them.
    EXPECT_EQ(again->GetStatus(), Interop::Status::Failure());
    // ASSERT and not EXPECT, because the next line dereferences the error.
    ASSERT_NE(again->GetError(), nullptr);
    EXPECT_EQ(again->GetError()->GetCode(), Interop::MessageErrorCode::AccountAlreadyExists());
}

TEST_F(AccountOps, RegisterRefusesAnAccountWithoutPasswordBeforeSending) {
    // The uid is present and only the password is empty; one message serves both omissions.
    EXPECT_EQ(
        failure_of([] {
            RegisterAccountRequest(std::make_shared<Account>(L"x@example.org", L"")).DoInvoke();
        }),
        "RegisterAccountRequest: the account has no uid or no password.");
    // A null account is reported as a bad argument instead of being dereferenced.
    EXPECT_THROW(RegisterAccountRequest(nullptr).DoInvoke(), core::argument_exception);
    // Both calls above must fail before anything is sent, so the service has seen no registration.
    EXPECT_TRUE(service.requests_to("/registeraccount").empty());
}

TEST_F(AccountOps, ProfileOfTheSignedInAccount) {
    // The two kinds of number have different sources: 500 is set on the account, while the total
    // of 2 comes from the two photos added next.
    const auto bob = service.add_account("bob@example.org", "pw", "premium", 500);
    service.add_photo(bob.uid);
    service.add_photo(bob.uid);
    // Bob's own token is used instead of the fixture's, so the profile and the header below can
    // only match if the token passed in decides the account.
    const auto profile = Interop::GetAccountProfileRequest(core::utf8_to_wide(bob.token)).Invoke();
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->uid, L"bob@example.org");
    EXPECT_EQ(profile->type, L"premium");
    EXPECT_EQ(profile->maxMedia, 500);
    EXPECT_EQ(profile->totalMedia, 2);
    const auto sent = only_request("/getaccountprofile");
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.header("Authorization"), bob.authorization());
}

TEST_F(AccountOps, RenewSendsTheNewHashWithTheCurrentCredentials) {
    // An empty new password yields false, whereas registration throws for an empty one. The next
    // line shows that nothing was sent.
    EXPECT_FALSE(Interop::RenewPasswordRequest(token, L"").Invoke());
    EXPECT_TRUE(service.requests_to("/renewpassword").empty());

    EXPECT_TRUE(Interop::RenewPasswordRequest(token, L"n3w secret").Invoke());
    const std::string hash = service::password_hash("n3w secret");
    EXPECT_EQ(hash.size(), 28u);
    const auto sent = only_request("/renewpassword");
    // The request that changes the password is itself authorized with the credentials from before
    // the change.
    EXPECT_EQ(sent.header("Authorization"), alice.authorization());
    EXPECT_EQ(sent.body,
              kProlog + "<lv:renew-password-request " + ns() + " new-password=\"" + hash + "\" />");
    // The store now holds the very hash that was sent, which is why the old token fails in the
    // last step.
    EXPECT_EQ(service.store().account(alice.uid)->hash, hash);
    // The old credentials are no longer accepted.
    EXPECT_THROW(Interop::GetAccountProfileRequest(token).Invoke(), core::http_exception);
}

TEST_F(AccountOps, ResetIsUnauthorizedAndAnsweredPerAccount) {
    EXPECT_TRUE(Interop::ResetPasswordRequest(L"alice@example.org").Invoke());
    // As with the existence check, an unknown account gives false and does not throw.
    EXPECT_FALSE(Interop::ResetPasswordRequest(L"nobody@example.org").Invoke());
    const auto sent = service.requests_to("/resetpassword");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_FALSE(sent[0].has_header("Authorization"));
    EXPECT_EQ(sent[0].body,
              kProlog + "<lv:reset-password-request " + ns() + " uid=\"alice@example.org\" />");
    // The true answer alone would not show that the service acted on it; the flag in the store
    // does.
    EXPECT_TRUE(service.store().account(alice.uid)->reset_requested);
}

TEST_F(AccountOps, NoSecretReachesTheLog) {
    auto& log = lumivale_test::LogCapture::Instance();
    // The log capture is one shared instance, so it is emptied first; otherwise messages from
    // earlier tests would be searched too.
    log.Take();
    // The fault stays in force for the three calls that follow, until clear_faults, so each of
    // them takes the HTTP failure path.
    service.fail_with_status(500, "", -1);
    auto dave = std::make_shared<Account>(L"dave@example.org", L"dave-pw");
    EXPECT_THROW(RegisterAccountRequest(dave).DoInvoke(), core::http_exception);
    EXPECT_THROW(Interop::RenewPasswordRequest(token, L"renewed-pw").Invoke(),
                 core::http_exception);
    EXPECT_THROW(Interop::GetAccountProfileRequest(token).Invoke(), core::http_exception);
    service.clear_faults();
    // A second kind of failure: the reply arrives, but its status word is not supported. This
    // exercises the logging of the parsing path as well as that of the transport path.
    CannedReply canned(L"<renew-password-response status='maybe'/>");
    EXPECT_THROW(Interop::RenewPasswordRequest(token, L"renewed-pw").Invoke(),
                 core::argument_exception);

    const auto messages = log.Messages();
    // Without this check an empty log would pass, since the loop below would have nothing to
    // compare.
    EXPECT_FALSE(messages.empty());
    // Besides the plain passwords the list holds what is derived from them: hashes and tokens.
    // Each entry must be non-empty, because find() reports an empty string at position 0 of any
    // message and the test would fail.
    const std::wstring secrets[] = {L"dave-pw",
                                    dave->GetHash(),
                                    dave->GetToken(),
                                    L"renewed-pw",
                                    core::utf8_to_wide(service::password_hash("renewed-pw")),
                                    token,
                                    core::utf8_to_wide(alice.hash)};
    // Each message is searched for each of the seven secrets, and a hit prints the message
    // concerned.
    for (const auto& message : messages) {
        for (const auto& secret : secrets) {
            EXPECT_EQ(message.find(secret), std::wstring::npos) << core::wide_to_utf8(message);
        }
    }
}

TEST(AccountReplies, FlagsAreTrueOnlyForTheExactWord) {
    // The value must be exactly 'true': 'True' and '1' count as false, without an error. The
    // element is found below another root too, and a reply without it is false.
    const struct {
        std::wstring reply;
        bool alive;
    } rows[] = {
        {L"<is-alive-response alive='true'/>", true},
        {L"<r><is-alive-response alive='true'/></r>", true},
        {L"<is-alive-response alive='True'/>", false},
        {L"<is-alive-response alive='1'/>", false},
        {L"<alive-response alive='true'/>", false},
    };
    for (const auto& row : rows) {
        // Made inside the loop, so each row has its own canned server, gone before the next row
        // starts.
        CannedReply canned(row.reply);
        EXPECT_EQ(Interop::IsAliveRequest().Invoke(), row.alive) << core::wide_to_utf8(row.reply);
        // headers.back() is the header map of the latest request; it must be empty, as no token
        // was given.
        EXPECT_TRUE(canned.server().headers.back().empty());
    }
    // Here the status element may be absent, which reads as false; an unknown status word is an
    // error instead, as FailingFlagReplies shows.
    const struct {
        std::wstring reply;
        bool success;
    } statuses[] = {
        {L"<renew-password-response status='success'/>", true},
        {L"<renew-password-response status='failure'/>", false},
        {L"<r/>", false},
    };
    for (const auto& row : statuses) {
        CannedReply canned(row.reply);
        EXPECT_EQ(Interop::RenewPasswordRequest(L"t", L"p").Invoke(), row.success);
        // The token goes into the header unchanged after "Basic ", so "t" gives "Basic t".
        EXPECT_EQ(canned.server().headers.back().at(L"Authorization"), L"Basic t");
    }
    CannedReply canned(L"<reset-password-response status='success'/>");
    EXPECT_TRUE(Interop::ResetPasswordRequest(L"u").Invoke());
}

TEST(AccountReplies, ExistsForAnotherUidIsLoggedAndFalse) {
    auto& log = lumivale_test::LogCapture::Instance();
    log.Take();
    // The reply also lacks 'exists'. The uid is compared first, so a foreign uid ends in false
    // before the missing attribute can raise an error; with the matching uid 'u1' the same gap is
    // a failure in the next test.
    CannedReply canned(L"<is-account-exists-response uid='u2'/>");
    EXPECT_FALSE(Interop::IsAccountExistsRequest(L"u1").Invoke());
    const auto messages = log.Messages();
    // The text must match in full and appear once, so logging it twice would fail as well.
    EXPECT_EQ(std::count(messages.begin(), messages.end(),
                         L"IsAccountExists: We've got response for a different user."),
              1);
}

TEST(AccountReplies, FailingFlagReplies) {
    // The right element without its attribute throws, while a differently named element merely
    // reads as false. An error element is turned into an exception, and an empty reply fails in
    // the XML parser itself.
    const CannedFailure alive[] = {
        {L"<is-alive-response/>",
         "The reply element 'is-alive-response' lacks the attribute 'alive'."},
        {L"<error><code>InternalServerError</code><message>down</message></error>",
         service_error("InternalServerError", "down")},
        {L"", "ExpatParser XML Parsing error: no element found at line: 1, column: 0"},
    };
    expect_failures(alive, [] { Interop::IsAliveRequest().Invoke(); });
    // The first row has 'exists' but no 'uid' and the second the reverse, so each attribute is
    // shown to be required on its own.
    const CannedFailure exists[] = {
        {L"<is-account-exists-response exists='true'/>",
         "The reply element 'is-account-exists-response' lacks the attribute 'uid'."},
        {L"<is-account-exists-response uid='u1'/>",
         "The reply element 'is-account-exists-response' lacks the attribute 'exists'."},
    };
    expect_failures(exists, [] { Interop::IsAccountExistsRequest(L"u1").Invoke(); });
    // An unknown word such as 'ok' is refused here, unlike the alive flag, where an unknown word
    // is simply false.
    const CannedFailure status[] = {
        {L"<reset-password-response status='ok'/>", "Status: ok is not supported."},
        {L"<reset-password-response/>",
         "The reply element 'reset-password-response' lacks the attribute 'status'."},
    };
    expect_failures(status, [] { Interop::ResetPasswordRequest(L"u").Invoke(); });
}

TEST(AccountReplies, RegisterReadsStatusAndTheServicesError) {
    // One account serves each reply below, so the uid in a reply must be 'u1' to be accepted.
    auto account = std::make_shared<Account>(L"u1", L"pw");
    {
        // The error is nested inside the response, so status and error both arrive in one result.
        CannedReply canned(
            L"<register-account-response uid='u1' status='failure'><error><code>"
            L"AccountAlreadyExists</code><message>taken</message></error></"
            L"register-account-response>");
        const auto result = RegisterAccountRequest(account).DoInvoke();
        EXPECT_EQ(result->GetStatus(), Interop::Status::Failure());
        ASSERT_NE(result->GetError(), nullptr);
        EXPECT_EQ(result->GetError()->GetCode(), Interop::MessageErrorCode::AccountAlreadyExists());
        EXPECT_EQ(result->GetError()->GetMessage(), L"taken");
        EXPECT_TRUE(canned.server().headers.back().empty());
    }
    {
        CannedReply canned(L"<register-account-response uid='u1' status='failure'/>");
        const auto result = RegisterAccountRequest(account).DoInvoke();
        EXPECT_EQ(result->GetStatus(), Interop::Status::Failure());
        // A failure need not carry an error, so callers have to test for null before reading a
        // code.
        EXPECT_EQ(result->GetError(), nullptr);
    }
    {
        // The service's answer to a request it cannot read: an error alone.
        CannedReply canned(L"<error><code>InvalidDataFormat</code><message>bad</message></error>");
        // A bare error becomes a Failure result here, whereas the same kind of reply makes
        // IsAliveRequest throw.
        const auto result = RegisterAccountRequest(account).DoInvoke();
        EXPECT_EQ(result->GetStatus(), Interop::Status::Failure());
        ASSERT_NE(result->GetError(), nullptr);
        EXPECT_EQ(result->GetError()->GetCode(), Interop::MessageErrorCode::InvalidDataFormat());
    }
    // Registration is the strict reader: a foreign uid throws instead of giving false, and neither
    // an extra child nor a wrapping root is tolerated.
    const CannedFailure failures[] = {
        {L"<register-account-response uid='u2' status='success'/>",
         "The Uid returned from the server differs from the Uid in the request. The Server "
         "Response is corrupted."},
        {L"<register-account-response uid='u1' status='ok'/>", "Status: ok is not supported."},
        {L"<register-account-response uid='u1' status='success'><extra/>"
         L"</register-account-response>",
         "Cannot parse the start element: extra"},
        {L"<other><register-account-response uid='u1' status='success'/></other>",
         "Cannot parse the start element: other"},
    };
    expect_failures(failures, [&] { RegisterAccountRequest(account).DoInvoke(); });
}

TEST(AccountReplies, ProfileCountsAreWholeNumbers) {
    {
        // Two profiles at different depths: the later one replaces the first, so uid is 'u1' and
        // not 'a'. A sign is allowed on a count, so '-7' stays negative and '+12' gives 12.
        CannedReply canned(
            L"<r><accountprofile uid='a' type='free' maxMedia='1' totalMedia='0'/>"
            L"<wrap><accountprofile uid='u1' type='unlimited' maxMedia='-7' "
            L"totalMedia='+12'/></wrap></r>");
        const auto profile = Interop::GetAccountProfileRequest(L"t").Invoke();
        EXPECT_EQ(profile->uid, L"u1");
        EXPECT_EQ(profile->type, L"unlimited");
        EXPECT_EQ(profile->maxMedia, -7);
        EXPECT_EQ(profile->totalMedia, 12);
    }
    // The number must fill the whole attribute: a leading blank, a trailing letter, a value beyond
    // 32 bits and an empty text are each refused, and the message quotes the text as received. The
    // last two rows cover a missing attribute and a missing element.
    const CannedFailure failures[] = {
        {L"<accountprofile uid='u' type='free' maxMedia=' 500' totalMedia='1'/>",
         "The reply attribute 'maxMedia' is not a whole number: ' 500'."},
        {L"<accountprofile uid='u' type='free' maxMedia='500x' totalMedia='1'/>",
         "The reply attribute 'maxMedia' is not a whole number: '500x'."},
        {L"<accountprofile uid='u' type='free' maxMedia='99999999999' totalMedia='1'/>",
         "The reply attribute 'maxMedia' is not a whole number: '99999999999'."},
        {L"<accountprofile uid='u' type='free' maxMedia='1' totalMedia=''/>",
         "The reply attribute 'totalMedia' is not a whole number: ''."},
        {L"<accountprofile uid='u' maxMedia='1' totalMedia='1'/>",
         "The reply element 'accountprofile' lacks the attribute 'type'."},
        {L"<get-accountprofile-response/>", "The reply holds no 'accountprofile' element."},
    };
    expect_failures(failures, [] { Interop::GetAccountProfileRequest(L"t").Invoke(); });
}

TEST(AccountReplies, StrictCountBounds) {
    EXPECT_EQ(Interop::ParseStrictInt32(L"n", L"2147483647"), 2147483647);
    // Written as a subtraction because 2147483648 does not fit in a 32-bit int, and the minus sign
    // is applied only after the literal is read.
    EXPECT_EQ(Interop::ParseStrictInt32(L"n", L"-2147483648"), -2147483647 - 1);
    // One above the largest value: it must be refused, not wrapped round to a negative number.
    EXPECT_THROW(Interop::ParseStrictInt32(L"n", L"2147483648"), core::xml_exception);
    // A sign without digits is no number.
    EXPECT_THROW(Interop::ParseStrictInt32(L"n", L"-"), core::xml_exception);
    EXPECT_THROW(Interop::ParseStrictInt32(L"n", L"5 "), core::xml_exception);
}

}  // namespace
}  // namespace lumivale::test
