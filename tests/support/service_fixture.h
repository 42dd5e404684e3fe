#pragma once
// Test support for the local test service (tools/service), for GoogleTest.
//
//   lumivale::test::Service service;           // starts HTTPS (+ plain-HTTP download) on free
//                                               // ports of 127.0.0.1, certificates in a temp dir
//   service.export_environment();              // LUMIVALE_SERVICE_URL, LUMIVALE_DOWNLOAD_URL,
//                                               // LUMIVALE_CA_FILE for the net layer, and a
//                                               // call time-out of 60 s (LUMIVALE_CALL_TIMEOUT_MS)
//   Service::set_call_timeout(10s);            // a shorter one, for a case that waits for it
//                                               // (endpoints made after it take it)
//   auto alice = service.add_account("alice@example.org", "secret");
//   alice.authorization();                     // "Basic <token>" as the client must send it
//   std::string guid = service.add_photo(alice.uid, "Beach");
//   ... run the client code ...
//   auto sent = service.requests_to("/getcontacts");   // recorded method/path/headers/body
//   service.fail(FaultKind::status, "/getcontacts", 1) // next matching request answers 500
//
// URLs: service_url() is the protocol base ("https://127.0.0.1:P/lumivale"; operation paths
// such as "/getcontacts" are appended); download_url() is "http://127.0.0.1:Q/Download" serving
// "/manifest.xml" and the package; granted storage URLs are "https://127.0.0.1:P/storage/<id>".
// Failure modes (FaultKind): status (403, 500, ...), stall (until `stall` or release_stalls()),
// malformed_xml, invalid_utf8, oversize_body (`size` bytes), redirect (to `location`, any
// scheme), drop_mid_body, empty_body, canned (reply_with: any status and body, for replies the
// service would never write), lost_reply (the request is carried out, its answer cut off),
// trickle and paused (the answer sent in pieces with a pause between two, or its first piece
// and the rest after one pause);
// set_refusing(true) closes the listeners (connections are refused) until set_refusing(false);
// closed_port_url() is a URL nobody listens on. Certificates: ca_file() signs the server;
// other_ca_file() is unrelated. Config::cert = wrong_ca makes the server present a certificate of
// the unrelated CA, wrong_host one for another host name. State: store() gives the whole service
// state (tools/service/store.h): seeding (accounts, media, contacts, galleries, subscriptions,
// events, manifest) and inspection. Service rules: authorized operations without a known "Basic"
// token get HTTP 403; a request document must have the operation's root with the "lv" prefix on
// every element and declare xmlns:lv as "http://<any host>/protocol/1.0/client-server.xsd", else
// the reply holds an `error` with code InvalidDataFormat. Friends: A adding B gives A
// "nonauthorized" and B "notinlist" plus a "YouWereAdded" event; B adding A back makes both
// "authorized" and sends A "YouWereAuthorized"; adding an unknown address answers
// ContactToUnknownUid and keeps it "invited". Only authorized friends see each other's media; a
// commit sends them "MediaAdded".
//
// One object per test; its members are thread-safe; the destructor stops the server and removes
// the temporary folder. Start failures throw std::runtime_error.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "interop/endpoints.h"
#include "tools/service/faults.h"
#include "tools/service/sample_jpeg.h"
#include "tools/service/service.h"
#include "tools/service/store.h"

namespace lumivale::test {

using service::Fault;
using service::FaultKind;
using service::RecordedRequest;

struct TestAccount {
    std::string uid;
    std::string password;
    std::string hash;   // Base64 of SHA-1 of the password
    std::string token;  // Base64 of uid + ":" + hash
    std::string authorization() const { return "Basic " + token; }
};

class Service {
public:
    struct Config {
        service::CertChoice cert = service::CertChoice::trusted;
        bool http_download = true;  // false: the download files are served over HTTPS only
        bool plain_ids = false;     // true: photo ids without "/" ("m-0001")
    };

    Service();
    explicit Service(Config config);
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    std::string service_url() const;
    std::string download_url() const;
    std::string https_origin() const;
    std::string ca_file() const;
    std::string other_ca_file() const;
    // The key the service signs update packages with (64 hex digits; "<package>.sig" files).
    std::string update_public_key() const;
    std::filesystem::path temp_dir() const { return dir_; }

    // Sets LUMIVALE_SERVICE_URL, LUMIVALE_DOWNLOAD_URL and LUMIVALE_CA_FILE for this service.
    void export_environment() const;
    static void set_call_timeout(std::chrono::milliseconds timeout);
    static void clear_environment();

    std::vector<RecordedRequest> requests() const;
    // How many requests are recorded so far (cheap enough to poll).
    std::size_t request_count() const;
    // How many scaled copies ("original" files) were downloaded from storage so far.
    std::size_t copy_downloads() const;
    // Requests being handled right now (held ones too): 0 once every request was carried out.
    std::size_t in_flight() const;
    // Requests whose path ends with the suffix ("/getcontacts", "/manifest.xml").
    std::vector<RecordedRequest> requests_to(const std::string& path_suffix) const;
    void clear_requests();
    // The latest request whose path ends with the suffix; an empty record (no method) if none.
    RecordedRequest last_request(const std::string& path_suffix = {}) const;

    void add_fault(Fault fault);
    // A fault of the kind for path(operation) (every path when empty), `times` uses.
    static Fault fault_for(FaultKind kind, const std::string& operation, int times = -1);
    // A fault for the requests whose path starts with path(operation) ("/getcontacts"), or for
    // every request when operation is empty; times -1: until clear_faults().
    void fail(FaultKind kind, const std::string& operation = {}, int times = -1);
    void fail_with_status(int status, const std::string& operation = {}, int times = -1);
    void redirect(const std::string& operation, const std::string& location, int status = 302);
    // Answers the matching requests with a hand-written reply instead of the service's own.
    void reply_with(const std::string& operation, const std::string& body, int status = 200,
                    int times = -1);
    void clear_faults();
    void release_stalls();
    // Waits until `count` requests are held by stall faults; false after `limit` (a guard). The
    // requests a release_stalls() let go no longer count, though their handlers may still run.
    bool wait_for_stalls(std::size_t count = 1,
                         std::chrono::milliseconds limit = std::chrono::minutes(2));
    void set_refusing(bool refusing);
    // The certificate the HTTPS listener presents from now on, on the same port (Config::cert at
    // the start): wrong_ca breaks the service's identity for a running program, trusted mends it.
    void set_cert(service::CertChoice cert);
    // Delay added before every reply (a slow network); 0 turns it off.
    void set_latency(std::chrono::milliseconds latency);
    static std::string closed_port_url();

    service::Store& store();
    TestAccount add_account(const std::string& uid, const std::string& password,
                            const std::string& type = "free", int max_media = 100);
    // A committed photo with small generated JPEG files; returns its guid.
    std::string add_photo(const std::string& owner, const std::string& description = {},
                          const service::Attributes& attributes = {});
    static std::string jpeg(int width, int height, unsigned seed);
    // The frame size of JPEG bytes (0 x 0 when it has none).
    static service::JpegSize jpeg_size(const std::string& bytes);
    // An absolute storage URL for one file ("original" or "thumb") of a media, for a GET
    // (upload false) or a PUT (upload true), as the service would grant it.
    std::string grant(const std::string& guid, const std::string& kind, bool upload);
    // The full path of an operation on the server: "/lumivale" + operation, except that paths
    // starting with "/lumivale", "/storage/" or "/Download/" are taken as they are.
    static std::string path(const std::string& operation);

private:
    std::filesystem::path dir_;
    std::unique_ptr<service::Service> service_;
    unsigned photo_seed_ = 0;
};

// A GoogleTest fixture that starts a service and exports its environment for each test.
class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override { service.export_environment(); }
    void TearDown() override { Service::clear_environment(); }
    Service service;
};

// A ServiceTest whose protocol endpoints are made again for its service: the cached endpoints
// are dropped before and after each test, so no test reaches another test's service.
class ServiceEndpointsTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        Interop::ResetEndpoints();
    }
    void TearDown() override {
        Interop::ResetEndpoints();
        ServiceTest::TearDown();
    }
};

}  // namespace lumivale::test
