// The HTTP client against the local test service over real HTTPS.
#include <gtest/gtest.h>
#include <strings.h>

#include <functional>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/text.h"
#include "engine/net/http_web_request.h"
#include "tests/net/failure_texts.h"
#include "tests/support/service_fixture.h"

namespace {

using Engine::Net::HttpMethod;
using Engine::Net::HttpWebRequest;
using lumivale::test::Fault;
using lumivale::test::FaultKind;

// These expected texts are compared whole with what(), so a change of wording or punctuation in
// the client fails the tests that use them.
constexpr const char* kTimedOut = "Sending a Request: The request timed out.";
constexpr const char* kCannotConnect = "Connection to the server failed.";
using lumivale_test::kConnectionError;
using lumivale_test::kUnverified;
constexpr const char* kRedirectFailed =
    "The redirection failed because either the scheme changed or all attempts made to redirect "
    "failed.";

// Runs the call and returns the http_exception it must throw.
core::http_exception CatchHttp(const std::function<void()>& call) {
    try {
        call();
    } catch (const core::http_exception& e) {
        return e;
    }
    ADD_FAILURE() << "no core::http_exception";
    return core::http_exception("none", -1);
}

// Counts what reaches it, so tests can tell whether a body was read.
struct CountingSink : Engine::Net::IReplySink {
    void Begin(std::int64_t /*announced*/) override { begun = true; }
    void Write(const char* /*data*/, std::size_t size) override { bytes += size; }
    bool begun = false;
    std::size_t bytes = 0;
};

// Tests set up the service's answers first, then send, then look at the requests it recorded. An
// answer added after GetResponse would come too late, because that call returns or throws only
// when the exchange is over.
class HttpClient : public lumivale::test::ServiceTest {
protected:
    std::shared_ptr<HttpWebRequest> Request(const std::string& path,
                                            HttpMethod method = HttpMethod::Get) {
        auto request = HttpWebRequest::Create(core::utf8_to_wide(service.https_origin() + path));
        // The test service's certificate is not trusted by default, as AnUntrustedServerIsRefused
        // shows, so each request made here has to name the service's CA file before it is sent.
        request->SetExtraCaFile(core::utf8_to_wide(service.ca_file()));
        request->SetMethod(method);
        return request;
    }

    // Makes the path answer 200 with a body of `size` bytes.
    void Answer(const std::string& path, std::size_t size = 3) {
        // The oversize_body fault serves for ordinary answers too: its size is simply the number
        // of body bytes, 3 by default.
        Fault fault;
        fault.kind = FaultKind::oversize_body;
        fault.path = path;
        fault.size = size;
        service.add_fault(fault);
    }

    lumivale::test::RecordedRequest OnlyRequest() {
        const auto sent = service.requests();
        // A wrong count is recorded without leaving the function, since ASSERT macros cannot be
        // used in one that returns a value. The empty case therefore needs its own result: front()
        // on an empty vector is undefined.
        EXPECT_EQ(sent.size(), 1U);
        return sent.empty() ? lumivale::test::RecordedRequest{} : sent.front();
    }

    // The explicit length keeps zero bytes in the body; building the string from the pointer alone
    // would stop at the first one.
    static std::string BodyOf(const Engine::Net::HttpWebResponse& response) {
        return std::string(response.GetBody(), static_cast<std::size_t>(response.GetLength()));
    }
};

// The first value set for a name wins, and names match without regard to case: "second agent" and
// "other case" both lose to "first agent", and "Basic second" loses to "Basic abc".
TEST_F(HttpClient, SendsTheHeaderMapAndNoHeaderOfItsOwn) {
    Answer("/echo");
    auto request = Request("/echo", HttpMethod::Post);
    request->SetUserAgent(L"first agent");
    request->SetUserAgent(L"second agent");
    request->AddHeader(L"user-agent", L"other case");
    request->AddHeader(L"Authorization", L"Basic abc");
    request->AddHeader(L"Authorization", L"Basic second");
    // Above 1 MiB a default client would ask for "100-continue".
    request->SetBody(std::vector<char>(2 * 1024 * 1024, 'b'));
    request->GetResponse();

    const auto sent = OnlyRequest();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.header("User-Agent"), "first agent");
    EXPECT_EQ(sent.header("Authorization"), "Basic abc");
    EXPECT_EQ(sent.header("Content-Length"), std::to_string(2 * 1024 * 1024));
    // Looking up one value would not reveal a second User-Agent line, so the raw header list is
    // counted, ignoring case.
    int agents = 0;
    for (const auto& [name, value] : sent.headers) {
        agents += strcasecmp(name.c_str(), "User-Agent") == 0 ? 1 : 0;
    }
    EXPECT_EQ(agents, 1);
    // libcurl by itself adds an Accept header, and a form Content-Type to a POST, so their absence
    // shows that the client suppresses these defaults.
    for (const char* absent :
         {"Accept", "Expect", "Content-Type", "Transfer-Encoding", "Accept-Encoding", "Cookie"}) {
        EXPECT_FALSE(sent.has_header(absent)) << absent;
    }
}

TEST_F(HttpClient, SendsNoUserAgentWhenNoneIsSet) {
    Answer("/echo");
    Request("/echo")->GetResponse();
    EXPECT_FALSE(OnlyRequest().has_header("User-Agent"));
}

// One row of the body table: what the caller sets, and what must arrive. The two bodies differ
// only for GET, whose body is dropped.
struct BodyCase {
    HttpMethod method;
    std::string body;
    std::string sent_body;
    const char* content_length;  // nullptr: no such header
};

// HttpClient already brings the test base class, so the parameter comes in through
// WithParamInterface; TestWithParam would add that base a second time.
class HttpClientBody : public HttpClient, public testing::WithParamInterface<BodyCase> {};

TEST_P(HttpClientBody, FollowsTheMethodsRule) {
    const BodyCase& c = GetParam();
    Answer("/body");
    auto request = Request("/body", c.method);
    request->SetBody(std::vector<char>(c.body.begin(), c.body.end()));
    request->GetResponse();
    const auto sent = OnlyRequest();
    EXPECT_EQ(sent.body, c.sent_body);
    // No Content-Length and a Content-Length of "0" are different results: GET must send none,
    // while an empty PUT or POST must still announce zero bytes.
    if (c.content_length == nullptr) {
        EXPECT_FALSE(sent.has_header("Content-Length"));
    } else {
        EXPECT_EQ(sent.header("Content-Length"), c.content_length);
    }
}

// The length is given because the literal holds a zero byte: a, NUL, b, CR, LF and 0xff make 6
// bytes, the "6" expected as Content-Length in the table.
const std::string kBinary("a\0b\r\n\xff", 6);

INSTANTIATE_TEST_SUITE_P(Table, HttpClientBody,
                         testing::Values(BodyCase{HttpMethod::Get, "ignored", "", nullptr},
                                         BodyCase{HttpMethod::Put, kBinary, kBinary, "6"},
                                         BodyCase{HttpMethod::Post, kBinary, kBinary, "6"},
                                         BodyCase{HttpMethod::Put, "", "", "0"},
                                         BodyCase{HttpMethod::Post, "", "", "0"}));

// The same request object is used twice. Two recorded requests show that the second reply came
// from the service and not from a kept copy of the first.
TEST_F(HttpClient, EveryGetResponseSendsAgain) {
    Answer("/again", 5);
    auto request = Request("/again");
    EXPECT_EQ(request->GetResponse()->GetLength(), 5);
    EXPECT_EQ(request->GetResponse()->GetLength(), 5);
    EXPECT_EQ(service.requests().size(), 2U);
}

TEST_F(HttpClient, ReadsAnEmptyBodyAsLengthZero) {
    Fault fault;
    fault.kind = FaultKind::empty_body;
    fault.path = "/empty";
    service.add_fault(fault);
    EXPECT_EQ(Request("/empty")->GetResponse()->GetLength(), 0);
}

TEST_F(HttpClient, ReadsABodyFarBeyondTheOldFixedBuffer) {
    std::string package(20 * 1024 * 1024 + 7, '\0');
    // The low byte of i * 31 repeats every 256 bytes, so i >> 13 is mixed in to change the pattern
    // every 8192 bytes. Swapped or repeated blocks then show up in the comparison even when the
    // total length is right.
    for (std::size_t i = 0; i < package.size(); ++i) {
        package[i] = static_cast<char>((i * 31) ^ (i >> 13));
    }
    service.store().with([&](auto& state) { state.manifest.package = package; });
    const auto response = Request("/Download/Lumivale.exe")->GetResponse();
    // Stops here on a wrong length, before the contents are compared.
    ASSERT_EQ(static_cast<std::size_t>(response->GetLength()), package.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of 20 MiB each.
    EXPECT_TRUE(BodyOf(*response) == package);
}

class HttpClientStatus : public HttpClient, public testing::WithParamInterface<int> {};

// From 400 upwards the status becomes an exception that carries it. The sink must stay untouched,
// so a caller that streams to a file never gets an error page written into it.
TEST_P(HttpClientStatus, ThrowsWithTheStatusAndReadsNoBody) {
    service.fail_with_status(GetParam());
    auto request = Request("/anything");
    CountingSink sink;
    const auto error = CatchHttp([&] { request->GetResponse(sink); });
    EXPECT_EQ(error.status(), GetParam());
    EXPECT_EQ(std::string(error.what()),
              "We've got an error while receiving the response. StatusCode: " +
                  std::to_string(GetParam()));
    EXPECT_FALSE(sink.begun);
    EXPECT_EQ(sink.bytes, 0U);
}

INSTANTIATE_TEST_SUITE_P(Table, HttpClientStatus, testing::Values(400, 403, 404, 500, 503));

// A 204 has no body, so success shows as a response of length 0 instead of an exception.
TEST_F(HttpClient, StatusesBelow400AreSuccess) {
    service.fail_with_status(204);
    EXPECT_EQ(Request("/nothing")->GetResponse()->GetLength(), 0);
}

// Status 0 means that no HTTP status was received, which tells transport failures from the
// server's own refusals.
TEST_F(HttpClient, RefusedConnectionHasStatusZero) {
    service.set_refusing(true);
    const auto error = CatchHttp([&] { Request("/x")->GetResponse(); });
    EXPECT_STREQ(error.what(), kCannotConnect);
    EXPECT_EQ(error.status(), 0);
    service.set_refusing(false);
}

TEST_F(HttpClient, AStallLongerThanTheTimeoutTimesOut) {
    Fault fault;
    fault.kind = FaultKind::stall;
    fault.path = "/slow";
    fault.stall = std::chrono::seconds(30);
    service.add_fault(fault);
    auto request = Request("/slow");
    // One second against a stall of 30 seconds: the client's time-out must end the call long
    // before the service would answer.
    request->SetTimeout(1000);
    const auto error = CatchHttp([&] { request->GetResponse(); });
    // Ends the stall before the checks, so the service is not left holding the request.
    service.release_stalls();
    EXPECT_STREQ(error.what(), kTimedOut);
    EXPECT_EQ(error.status(), 0);
}

// The reply has already begun when the connection drops. The partial body must not come back as a
// short success, and the status is 0 although a reply was under way.
TEST_F(HttpClient, ADroppedConnectionMidBodyFails) {
    Fault fault;
    fault.kind = FaultKind::drop_mid_body;
    fault.path = "/drop";
    fault.size = 256 * 1024;
    service.add_fault(fault);
    const auto error = CatchHttp([&] { Request("/drop")->GetResponse(); });
    EXPECT_STREQ(error.what(), kConnectionError);
    EXPECT_EQ(error.status(), 0);
}

TEST_F(HttpClient, FollowsARedirectOnTheSameScheme) {
    Fault moved;
    moved.kind = FaultKind::redirect;
    moved.path = "/moved";
    moved.location = service.https_origin() + "/target";
    service.add_fault(moved);
    Answer("/target", 9);
    EXPECT_EQ(Request("/moved")->GetResponse()->GetLength(), 9);
    // Both hops reach the same service, so a followed redirect counts as two requests, with the
    // target last.
    ASSERT_EQ(service.requests().size(), 2U);
    EXPECT_EQ(service.requests().back().path, "/target");
}

TEST_F(HttpClient, ARedirectToAnotherHostDropsTheAuthorization) {
    const std::string port = service.https_origin().substr(service.https_origin().rfind(':'));
    Fault moved;
    moved.kind = FaultKind::redirect;
    moved.path = "/moved";
    moved.location = "https://localhost" + port + "/target";
    service.add_fault(moved);
    Answer("/target");
    auto request = Request("/moved");
    request->AddHeader(L"Authorization", L"Basic secret");
    request->GetResponse();
    const auto sent = service.requests();
    ASSERT_EQ(sent.size(), 2U);
    // The first hop must carry the credentials; otherwise their absence from the second would
    // prove nothing.
    EXPECT_EQ(sent[0].header("Authorization"), "Basic secret");
    EXPECT_EQ(sent[1].path, "/target");
    EXPECT_FALSE(sent[1].has_header("Authorization"));
}

// The parameter is either a literal location or one of the words "download" and "loop", which
// stand for addresses known only once the service runs.
class HttpClientRedirect : public HttpClient, public testing::WithParamInterface<std::string> {};

TEST_P(HttpClientRedirect, ToAnotherSchemeOrInALoopFails) {
    std::string location = GetParam();
    if (location == "download") {
        location = service.download_url() + "/manifest.xml";  // https -> http
    } else if (location == "loop") {
        // The path redirects to itself, so the client has to give up after a number of attempts.
        location = service.https_origin() + "/moved";
    }
    Fault moved;
    moved.kind = FaultKind::redirect;
    moved.path = "/moved";
    moved.location = location;
    service.add_fault(moved);
    const auto error = CatchHttp([&] { Request("/moved")->GetResponse(); });
    EXPECT_STREQ(error.what(), kRedirectFailed);
    EXPECT_EQ(error.status(), 0);
    // For the "download" row this shows that the http address was never asked: the change of
    // scheme is refused before a request goes out.
    EXPECT_TRUE(service.requests_to("/manifest.xml").empty());
}

INSTANTIATE_TEST_SUITE_P(Table, HttpClientRedirect,
                         testing::Values("ftp://127.0.0.1/file", "file:///etc/passwd", "download",
                                         "loop"));

// The limit is inclusive: 1048576 bytes pass and 1048577 fail.
TEST_F(HttpClient, AReplyOverTheLimitFailsAndOneAtTheLimitPasses) {
    constexpr std::size_t kLimit = 1024 * 1024;
    Answer("/exact", kLimit);
    Answer("/over", kLimit + 1);
    auto exact = Request("/exact");
    exact->SetMaxReplyLength(kLimit);
    EXPECT_EQ(static_cast<std::size_t>(exact->GetResponse()->GetLength()), kLimit);

    auto over = Request("/over");
    over->SetMaxReplyLength(kLimit);
    const auto error = CatchHttp([&] { over->GetResponse(); });
    EXPECT_STREQ(error.what(), "The reply is longer than the limit of 1048576 bytes.");
    EXPECT_EQ(error.status(), 0);
}

// The request sets no limit of its own, so the default applies. The body is one byte longer than
// kDefaultMaxReplyLength, and the text must name that default as 134217728 bytes, which is 128 *
// 1024 * 1024.
TEST_F(HttpClient, TheDefaultLimitIs64MiBForReplies) {
    Answer("/huge", Engine::Net::kDefaultMaxReplyLength + 1);
    const auto error = CatchHttp([&] { Request("/huge")->GetResponse(); });
    EXPECT_STREQ(error.what(), "The reply is longer than the limit of 134217728 bytes.");
}

// The limit guards replies collected in memory. With a sink, 3145728 bytes pass although the limit
// is set to 1024.
TEST_F(HttpClient, AStreamedReplyHasNoLimit) {
    Answer("/stream", 3 * 1024 * 1024);
    auto request = Request("/stream");
    request->SetMaxReplyLength(1024);
    CountingSink sink;
    request->GetResponse(sink);
    EXPECT_EQ(sink.bytes, 3U * 1024 * 1024);
}

TEST_F(HttpClient, AnUntrustedServerIsRefused) {
    Answer("/x");
    // Built without the Request helper, because that would add the service's CA file and make the
    // server trusted.
    auto request = HttpWebRequest::Create(core::utf8_to_wide(service.https_origin() + "/x"));
    const auto error = CatchHttp([&] { request->GetResponse(); });
    EXPECT_STREQ(error.what(), kUnverified);
    EXPECT_EQ(error.status(), 0);
    EXPECT_TRUE(service.requests().empty());
}

// Does not build on HttpClient: each case starts a service of its own with the certificate under
// test.
class HttpClientCertificate : public testing::TestWithParam<lumivale::service::CertChoice> {};

// A certificate that does not verify is told as an identity that could not be verified, never
// as a connection that failed.
TEST_P(HttpClientCertificate, NotMatchingTheTrustedCaTheHostOrTheTimeIsRefused) {
    lumivale::test::Service::Config config;
    config.cert = GetParam();
    lumivale::test::Service bad(config);
    auto request = HttpWebRequest::Create(core::utf8_to_wide(bad.https_origin() + "/x"));
    // The CA file is supplied as for a good server, so the refusal comes from the chosen
    // certificate and not from a forgotten setting.
    request->SetExtraCaFile(core::utf8_to_wide(bad.ca_file()));
    try {
        request->GetResponse();
        ADD_FAILURE() << "answered";
    } catch (const core::identity_exception& error) {
        EXPECT_STREQ(error.what(), kUnverified);
        EXPECT_EQ(error.status(), 0);
    }
    EXPECT_TRUE(bad.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, HttpClientCertificate,
                         testing::Values(lumivale::service::CertChoice::wrong_ca,
                                         lumivale::service::CertChoice::wrong_host,
                                         lumivale::service::CertChoice::not_yet_valid));

// Three refusals: an unsupported scheme has its own exception type, a space in the host makes the
// URL invalid, and a line break in a header value is rejected.
TEST_F(HttpClient, RefusesWhatItCannotSendBeforeConnecting) {
    EXPECT_THROW(HttpWebRequest::Create(L"ftp://127.0.0.1/file")->GetResponse(),
                 core::not_supported_exception);
    const auto bad_host = CatchHttp([] { HttpWebRequest::Create(L"https://a b/")->GetResponse(); });
    EXPECT_STREQ(bad_host.what(), "The URL is invalid.");

    auto injected = Request("/x");
    // Sent as it stands, the CR LF would end the X-Test line and turn the rest into a header of
    // its own.
    injected->AddHeader(L"X-Test", L"a\r\nInjected: yes");
    const auto error = CatchHttp([&] { injected->GetResponse(); });
    EXPECT_EQ(error.status(), 0);
    EXPECT_TRUE(service.requests().empty());
}

}  // namespace
