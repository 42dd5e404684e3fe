#pragma once
// The local test service: an HTTPS listener on 127.0.0.1 serving the protocol under "/lumivale",
// the granted transfer URLs under "/storage/" and the download files under "/Download/", and an
// optional plain-HTTP listener serving the download files; each package comes with its Ed25519
// signature ("<package>.sig", UpdateSigner). Every request is recorded (unless the options say
// otherwise); armed faults make the server misbehave. Every reply is made whole before its first
// byte goes. All public members are thread-safe; start and stop belong to the owner's thread.
// Failures to bind or to load certificates throw std::runtime_error.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/service/certs.h"
#include "tools/service/faults.h"
#include "tools/service/store.h"

namespace lumivale::service {

struct RecordedRequest {
    std::string scheme;  // "https" or "http"
    std::string method;
    std::string path;   // without the query
    std::string query;  // the raw text after '?', empty when none
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // When the request came and when its reply was made, on one count of both kinds of event
    // (answered is 0 while no reply was made), so that tests tell what was asked before what
    // was answered.
    std::size_t arrived = 0;
    std::size_t answered = 0;

    // The first value of a header, names compared without regard to case; empty when absent.
    std::string header(const std::string& name) const;
    bool has_header(const std::string& name) const;
};

struct Options {
    std::filesystem::path data_dir;  // certificates live here (made when missing)
    int port = 0;                    // HTTPS port; 0 picks a free one
    int http_port = 0;               // plain-HTTP download port; 0 picks one, -1 means none
    CertChoice cert = CertChoice::trusted;
    // Added before every reply is written, as a slow network would.
    std::chrono::milliseconds latency{0};
    // Photo ids without "/" ("m-0001"), as some services issue them.
    bool plain_ids = false;
    // Every request is kept for requests() (the tests' inspection); a service that runs on its
    // own keeps none, or its memory would grow with every request.
    bool record_requests = true;
};

class Service {
public:
    explicit Service(Options options);
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    void start();
    void stop();

    int port() const;
    int http_port() const;
    std::string https_origin() const;  // "https://127.0.0.1:<port>"
    std::string service_url() const;   // https_origin() + "/lumivale"
    std::string download_url() const;  // "http://127.0.0.1:<http_port>/Download" (HTTPS without)
    std::filesystem::path ca_file() const;
    // The key that "<package>.sig" files are signed with, as 64 hex digits.
    std::string update_public_key() const;
    std::filesystem::path other_ca_file() const;

    std::vector<RecordedRequest> requests() const;
    // How many requests are recorded, without copying them.
    std::size_t request_count() const;
    // How many requests are being handled right now (a held one too); 0 once each received
    // request was carried out and answered or refused.
    std::size_t in_flight() const;
    void clear_requests();
    // How many scaled copies ("original" files) were downloaded from storage so far.
    std::size_t copy_downloads() const;

    void add_fault(Fault fault);
    void clear_faults();
    void release_stalls();
    // Waits until `count` requests are held by stall faults at once; false when `limit` passes
    // first. A request that release_stalls() let go no longer counts, though its handler may not
    // have woken yet.
    bool wait_for_stalls(std::size_t count, std::chrono::milliseconds limit);
    // While refusing, both listeners are closed (connections are refused); ports are kept.
    void set_refusing(bool refusing);
    // The HTTPS listener presents that certificate from now on: it is closed and opened again on
    // its port (the connections it had end); the CA file stays the same.
    void set_cert(CertChoice cert);
    // The delay added before every reply from now on (0: none).
    void set_latency(std::chrono::milliseconds latency);

    Store& store();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lumivale::service
