// The test service's transport: TLS verification, recording, failure modes and authorization.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "tests/support/service_fixture.h"
#include "tests/support/waits.h"
#include "tests/tools/http_probe.h"
#include "tools/service/credentials.h"
#include "tools/service/xml_tree.h"

namespace lumivale::test {
namespace {

using service::CertChoice;

// Checks the layer beneath the operations: which certificates a client accepts, what the service
// records, how it misbehaves on demand, and which requests it turns away. Many cases ask for
// /isalive, which needs no account, so the result reflects the connection or the fault that was
// set. Cases about certificates or lifetime build their own Service, and the others use the
// fixture's. A fault given a count wears off after that many requests, while one without a count
// stays until clear_faults().
ProbeReply is_alive(const Service& service, const std::string& ca_file) {
    return probe(ProbeRequest(service.service_url() + "/isalive", ca_file));
}

TEST(ServiceTls, AnswersOnlyClientsThatTrustItsCa) {
    Service service;
    const ProbeReply trusted = is_alive(service, service.ca_file());
    ASSERT_EQ(trusted.code, CURLE_OK) << curl_easy_strerror(trusted.code);
    EXPECT_EQ(trusted.status, 200);
    EXPECT_NE(trusted.body.find("alive=\"true\""), std::string::npos);
    // The service is unchanged from the calls above; only the CA the client trusts differs.
    EXPECT_EQ(is_alive(service, service.other_ca_file()).code, CURLE_PEER_FAILED_VERIFICATION);
}

TEST(ServiceTls, WrongCaWrongHostAndNotYetValidCertificatesAreRefused) {
    for (const CertChoice choice :
         {CertChoice::wrong_ca, CertChoice::wrong_host, CertChoice::not_yet_valid}) {
        Service service(Service::Config{choice, true});
        // The client trusts the service's own CA file in each round, so the refusal comes from the
        // certificate presented. All three defects surface as the same curl error.
        EXPECT_EQ(is_alive(service, service.ca_file()).code, CURLE_PEER_FAILED_VERIFICATION);
    }
}

// A running service changes the certificate it presents, on the same address: the wrong CA's is
// refused, its own trusted again; and a refusing service presents the new one once it listens.
TEST(ServiceTls, TheCertificateChangesWhileItRuns) {
    Service service;
    const std::string url = service.service_url();
    service.set_cert(CertChoice::wrong_ca);
    // The address must survive the change, because clients keep the URL they were started with.
    EXPECT_EQ(service.service_url(), url);
    EXPECT_EQ(is_alive(service, service.ca_file()).code, CURLE_PEER_FAILED_VERIFICATION);
    service.set_cert(CertChoice::trusted);
    EXPECT_EQ(is_alive(service, service.ca_file()).code, CURLE_OK);
    service.set_refusing(true);
    service.set_cert(CertChoice::wrong_ca);
    service.set_refusing(false);
    EXPECT_EQ(is_alive(service, service.ca_file()).code, CURLE_PEER_FAILED_VERIFICATION);
}

TEST(ServiceTls, ExportsTheEnvironmentOfTheNetLayer) {
    Service service;
    service.export_environment();
    EXPECT_EQ(std::getenv("LUMIVALE_SERVICE_URL"), service.service_url());
    EXPECT_EQ(std::getenv("LUMIVALE_DOWNLOAD_URL"), service.download_url());
    EXPECT_EQ(std::getenv("LUMIVALE_CA_FILE"), service.ca_file());
    EXPECT_EQ(service.download_url().rfind("http://127.0.0.1:", 0), 0u);
    // The environment belongs to the whole process, so variables left set would reach later tests
    // in the same program.
    Service::clear_environment();
    EXPECT_EQ(std::getenv("LUMIVALE_SERVICE_URL"), nullptr);
}

// Stopping must release a stalled handler instead of waiting for it: the test hangs otherwise.
TEST(ServiceLifecycle, StopsWhileARequestIsStalled) {
    // The optional lets the test destroy the service at a chosen moment, while the client thread
    // is still waiting for its reply.
    std::optional<Service> service;
    service.emplace();
    service->fail(FaultKind::stall, "/isalive");
    ProbeRequest request(service->service_url() + "/isalive", service->ca_file());
    ProbeReply reply;
    std::thread client([&] { reply = probe(request); });
    // Without this wait the service could be gone before the request arrived, and the case would
    // only show that an idle service stops.
    EXPECT_TRUE(WaitUntil([&] { return service->request_count() > 0; }));
    const std::filesystem::path dir = service->temp_dir();
    // The reset comes before the join because ending the service is what must free the client. The
    // directory's path was copied first, as the service can no longer be asked for it.
    service.reset();
    client.join();
    EXPECT_FALSE(std::filesystem::exists(dir));
}

class ServiceTransport : public ServiceTest {};

TEST_F(ServiceTransport, RecordsMethodPathQueryHeadersAndBody) {
    ProbeRequest request(service.service_url() + "/isaccountexists?x=1&y=2", service.ca_file());
    request.method = "POST";
    // The explicit length of 9 keeps the zero byte and what follows it; built from the literal
    // alone, the string would end after "<a>".
    request.body = std::string("<a>\0b</a>", 9);
    request.headers = {"User-Agent: Lumivale Client Application", "X-Probe: one"};
    ASSERT_EQ(probe(request).code, CURLE_OK);
    const auto recorded = service.requests_to("/isaccountexists");
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].scheme, "https");
    EXPECT_EQ(recorded[0].method, "POST");
    // The lookup above used the short operation path, while the record keeps the full path as
    // requested, with the query split off.
    EXPECT_EQ(recorded[0].path, "/lumivale/isaccountexists");
    EXPECT_EQ(recorded[0].query, "x=1&y=2");
    // Header names are found regardless of case: "User-Agent" was sent and "user-agent" is asked
    // for.
    EXPECT_EQ(recorded[0].header("user-agent"), "Lumivale Client Application");
    EXPECT_EQ(recorded[0].header("X-PROBE"), "one");
    EXPECT_FALSE(recorded[0].has_header("Authorization"));
    EXPECT_EQ(recorded[0].body, request.body);
    service.clear_requests();
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(ServiceTransport, StatusFaultsApplyToTheirPathAndCount) {
    service.fail_with_status(403, "/isalive", 1);
    service.fail_with_status(500, "/getcontacts");
    EXPECT_EQ(is_alive(service, service.ca_file()).status, 403);
    EXPECT_EQ(is_alive(service, service.ca_file()).status, 200);  // used up
    // Two rounds show that a fault set without a count does not wear off.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(
            probe(ProbeRequest(service.service_url() + "/getcontacts", service.ca_file())).status,
            500);
    }
    service.clear_faults();
    // This 403 is the service's own answer to a request without authorization. While the fault was
    // set, its 500 came instead.
    EXPECT_EQ(probe(ProbeRequest(service.service_url() + "/getcontacts", service.ca_file())).status,
              403);
}

TEST_F(ServiceTransport, BrokenBodies) {
    // Each fault in this case is set for one request, so the next step starts without it.
    service.fail(FaultKind::malformed_xml, "/isalive", 1);
    const ProbeReply malformed = is_alive(service, service.ca_file());
    EXPECT_EQ(malformed.status, 200);
    EXPECT_THROW(service::parse_xml(malformed.body), service::XmlError);

    service.fail(FaultKind::invalid_utf8, "/isalive", 1);
    const ProbeReply invalid = is_alive(service, service.ca_file());
    // The byte 0xFF cannot occur in valid UTF-8, so finding it proves that the body is broken as
    // intended.
    EXPECT_NE(invalid.body.find('\xff'), std::string::npos);
    EXPECT_THROW(service::parse_xml(invalid.body), service::XmlError);

    service.fail(FaultKind::empty_body, "/isalive", 1);
    const ProbeReply empty = is_alive(service, service.ca_file());
    EXPECT_EQ(empty.status, 200);
    EXPECT_TRUE(empty.body.empty());

    Fault oversize;
    oversize.kind = FaultKind::oversize_body;
    oversize.path = Service::path("/isalive");
    // One byte more than 8 MiB: 8,388,609 bytes. The probe takes the whole body, so the size check
    // below measures what the service really sent.
    oversize.size = 8 * 1024 * 1024 + 1;
    oversize.times = 1;
    service.add_fault(oversize);
    const ProbeReply whole = is_alive(service, service.ca_file());
    EXPECT_EQ(whole.code, CURLE_OK) << curl_easy_strerror(whole.code);
    EXPECT_EQ(whole.body.size(), oversize.size);

    service.fail(FaultKind::drop_mid_body, "/isalive", 1);
    // curl reports a partial file when the connection ends before the announced length has
    // arrived.
    EXPECT_EQ(is_alive(service, service.ca_file()).code, CURLE_PARTIAL_FILE);
}

TEST_F(ServiceTransport, CannedRepliesAndDownloadFaults) {
    service.reply_with("/isalive", "<custom/>", 404, 1);
    const ProbeReply canned = is_alive(service, service.ca_file());
    EXPECT_EQ(canned.status, 404);
    EXPECT_EQ(canned.body, "<custom/>");
    service.fail_with_status(500, "/Download/manifest.xml", 1);
    const std::string manifest = service.download_url() + "/manifest.xml";
    EXPECT_EQ(probe(ProbeRequest(manifest, service.ca_file())).status, 500);
    // The fault was good for one request, so the second reaches the real manifest, which is there
    // without a call to set_manifest().
    EXPECT_EQ(probe(ProbeRequest(manifest, service.ca_file())).status, 200);
}

TEST_F(ServiceTransport, RedirectsToAnyScheme) {
    for (const std::string& target :
         {service.download_url() + "/manifest.xml", service.https_origin() + "/lumivale/isalive",
          std::string("ftp://127.0.0.1/file")}) {
        service.redirect("/isalive", target, 301);
        const ProbeReply reply = is_alive(service, service.ca_file());
        // The probe reports the redirect instead of following it, so the ftp target needs no
        // server behind it.
        EXPECT_EQ(reply.status, 301);
        EXPECT_EQ(reply.location, target);
        // The redirect was set without a count and has to be removed before the next target is
        // tried.
        service.clear_faults();
    }
}

TEST_F(ServiceTransport, StallOutlastsTheClientTimeoutUntilReleased) {
    service.fail(FaultKind::stall, "/isalive");
    ProbeRequest request(service.service_url() + "/isalive", service.ca_file());
    request.timeout_ms = 3000;
    // On a loaded machine the connection alone may use up the client's time: it asks again until
    // its request reached the service, which holds every one of them past that time.
    ProbeReply held;
    ASSERT_TRUE(WaitUntil([&] {
        held = probe(request);
        return service.request_count() > 0;
    }));
    // held is the reply to the last attempt, the one after which the service had recorded a
    // request.
    EXPECT_EQ(held.code, CURLE_OPERATION_TIMEDOUT) << curl_easy_strerror(held.code);
    EXPECT_TRUE(service.wait_for_stalls(1)) << "still held after the client gave up";
    // The fault goes first: if the held requests were released while it was still set, the next
    // request would be stalled again.
    service.clear_faults();
    service.release_stalls();
    EXPECT_EQ(is_alive(service, service.ca_file()).status, 200);
}

TEST_F(ServiceTransport, RefusesConnectionsWhileDown) {
    service.set_refusing(true);
    EXPECT_EQ(is_alive(service, service.ca_file()).code, CURLE_COULDNT_CONNECT);
    // Nothing listens at this address, so a refused connection can also be had without taking the
    // service down.
    EXPECT_EQ(probe(ProbeRequest(Service::closed_port_url() + "/isalive", service.ca_file())).code,
              CURLE_COULDNT_CONNECT);
    service.set_refusing(false);
    EXPECT_EQ(is_alive(service, service.ca_file()).status, 200);
}

TEST_F(ServiceTransport, AuthorizedOperationsNeedAKnownAccountAndHash) {
    const TestAccount alice = service.add_account("alice@example.org", "secret");
    // Each account is wrong in one part only: the stranger pairs an unknown address with a hash
    // that is valid for Alice, and the other pairs Alice's address with a hash that is not hers.
    const TestAccount stranger{"nobody@example.org", "secret", alice.hash,
                               service::make_token("nobody@example.org", alice.hash)};
    const TestAccount wrong{alice.uid, "other", "", service::make_token(alice.uid, "AAAA")};
    // The list runs from no header at all, through a scheme without a token and a token that is
    // not Base64, to well-formed tokens with wrong contents. All get the same status.
    for (const std::string& authorization :
         {std::string(), std::string("Basic "), std::string("Basic !!!"), stranger.authorization(),
          wrong.authorization()}) {
        EXPECT_EQ(
            call(service.service_url(), service.ca_file(), "/getcontacts", authorization).status,
            403)
            << authorization;
    }
    // The same request with valid credentials succeeds, so the refusals above were due to the
    // authorization.
    EXPECT_EQ(call(service.service_url(), service.ca_file(), "/getcontacts", alice.authorization())
                  .status,
              200);
}

TEST_F(ServiceTransport, UnknownPathsAndWrongMethodsAreRefused) {
    // Valid credentials are needed here, since a 403 for missing authorization would hide the
    // statuses under test.
    const TestAccount alice = service.add_account("alice@example.org", "secret");
    EXPECT_EQ(
        call(service.service_url(), service.ca_file(), "/nosuchoperation", alice.authorization())
            .status,
        404);
    // /getcontacts exists and answers 200 when sent without a document, so the 405 concerns how it
    // was asked, not the path.
    EXPECT_EQ(call(service.service_url(), service.ca_file(), "/getcontacts", alice.authorization(),
                   document("<lv:x NS/>"))
                  .status,
              405);
}

}  // namespace
}  // namespace lumivale::test
