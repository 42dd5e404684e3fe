/*
 * Runs one local test service in a temporary folder of its own and wraps it for tests. The
 * constructor starts the server, export_environment then publishes its addresses through
 * process-wide environment variables, and the destructor stops it and deletes the folder. Many
 * methods just forward to service_; the fault helpers all build a Fault with fault_for and pass it
 * to add_fault, and path() gives operations one form for matching.
 */
#include "tests/support/service_fixture.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "tools/service/credentials.h"
#include "tools/service/sample_jpeg.h"

namespace lumivale::test {
namespace {

// Names the folder by process id and a counter, so parallel test processes and several services in
// one process do not collide: process 4711 gets lumivale-service-4711-0, then
// lumivale-service-4711-1.
std::filesystem::path make_temp_dir() {
    static std::atomic<unsigned> counter{0};
    const auto dir =
        std::filesystem::temp_directory_path() / ("lumivale-service-" + std::to_string(::getpid()) +
                                                  "-" + std::to_string(counter.fetch_add(1)));
    // Process ids are reused, so a folder left by an earlier run may have this name; it is emptied
    // to start without old certificates.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace

Service::Service() : Service(Config{}) {}

Service::Service(Config config) : dir_(make_temp_dir()) {
    service::Options options;
    options.data_dir = dir_ / "certs";
    options.cert = config.cert;
    // 0 asks for a free port; -1 leaves the plain-HTTP listener out.
    options.http_port = config.http_download ? 0 : -1;
    options.plain_ids = config.plain_ids;
    service_ = std::make_unique<service::Service>(options);
    service_->start();
}

Service::~Service() {
    // The server goes first because its data folder lies inside dir_. The error_code overload then
    // keeps a failed removal from throwing out of the destructor.
    service_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::string Service::service_url() const {
    return service_->service_url();
}
std::string Service::download_url() const {
    return service_->download_url();
}
std::string Service::update_public_key() const {
    return service_->update_public_key();
}
std::string Service::https_origin() const {
    return service_->https_origin();
}
std::string Service::ca_file() const {
    return service_->ca_file().string();
}
std::string Service::other_ca_file() const {
    return service_->other_ca_file().string();
}

// The final 1 makes setenv replace existing values. That includes the call time-out, so a shorter
// one must be set after this call or the 60 s here overwrite it.
void Service::export_environment() const {
    ::setenv("LUMIVALE_SERVICE_URL", service_url().c_str(), 1);
    ::setenv("LUMIVALE_DOWNLOAD_URL", download_url().c_str(), 1);
    ::setenv("LUMIVALE_CA_FILE", ca_file().c_str(), 1);
    // A loaded machine (sanitizers, twice as many busy processes as cores) has held a process of
    // the tests back for more than 10 s: here the call time-out only guards against a hang. A case
    // that waits for a call to time out sets a shorter one (set_call_timeout).
    set_call_timeout(std::chrono::seconds(60));
}

void Service::set_call_timeout(std::chrono::milliseconds timeout) {
    ::setenv("LUMIVALE_CALL_TIMEOUT_MS", std::to_string(timeout.count()).c_str(), 1);
}

// Also removes the call deadline, which export_environment does not set, so that a value set by a
// single test does not carry over to the next.
void Service::clear_environment() {
    ::unsetenv("LUMIVALE_SERVICE_URL");
    ::unsetenv("LUMIVALE_DOWNLOAD_URL");
    ::unsetenv("LUMIVALE_CA_FILE");
    ::unsetenv("LUMIVALE_CALL_TIMEOUT_MS");
    ::unsetenv("LUMIVALE_CALL_DEADLINE_MS");
}

std::vector<RecordedRequest> Service::requests() const {
    return service_->requests();
}

std::vector<RecordedRequest> Service::requests_to(const std::string& path_suffix) const {
    std::vector<RecordedRequest> found;
    for (RecordedRequest& request : service_->requests()) {
        const std::string& p = request.path;
        // The length test must come first, as the subtraction is unsigned and would wrap for a
        // path shorter than the suffix. For "/lumivale/getcontacts" and "/getcontacts" it compares
        // from 21 - 12 = 9. An empty suffix matches every request, which last_request relies on
        // for its default argument.
        if (p.size() >= path_suffix.size() &&
            p.compare(p.size() - path_suffix.size(), path_suffix.size(), path_suffix) == 0) {
            found.push_back(std::move(request));
        }
    }
    return found;
}

std::size_t Service::copy_downloads() const {
    return service_->copy_downloads();
}

std::size_t Service::request_count() const {
    return service_->request_count();
}

std::size_t Service::in_flight() const {
    return service_->in_flight();
}

void Service::clear_requests() {
    service_->clear_requests();
}

RecordedRequest Service::last_request(const std::string& path_suffix) const {
    auto found = requests_to(path_suffix);
    return found.empty() ? RecordedRequest{} : found.back();
}

void Service::add_fault(Fault fault) {
    service_->add_fault(std::move(fault));
}

Fault Service::fault_for(FaultKind kind, const std::string& operation, int times) {
    Fault fault;
    fault.kind = kind;
    // An empty operation has to stay empty to mean every path: path("") would give "/lumivale" and
    // leave out storage and download requests.
    fault.path = operation.empty() ? std::string() : path(operation);
    fault.times = times;
    return fault;
}

void Service::fail(FaultKind kind, const std::string& operation, int times) {
    add_fault(fault_for(kind, operation, times));
}

void Service::fail_with_status(int status, const std::string& operation, int times) {
    Fault fault = fault_for(FaultKind::status, operation, times);
    fault.status = status;
    add_fault(std::move(fault));
}

void Service::redirect(const std::string& operation, const std::string& location, int status) {
    // The count is fixed at -1, so a redirect stays in force until clear_faults().
    Fault fault = fault_for(FaultKind::redirect, operation, -1);
    fault.location = location;
    fault.status = status;
    add_fault(std::move(fault));
}

void Service::reply_with(const std::string& operation, const std::string& body, int status,
                         int times) {
    Fault fault = fault_for(FaultKind::canned, operation, times);
    fault.body = body;
    fault.status = status;
    add_fault(std::move(fault));
}

void Service::clear_faults() {
    service_->clear_faults();
}
void Service::release_stalls() {
    service_->release_stalls();
}
bool Service::wait_for_stalls(std::size_t count, std::chrono::milliseconds limit) {
    return service_->wait_for_stalls(count, limit);
}
void Service::set_refusing(bool refusing) {
    service_->set_refusing(refusing);
}

void Service::set_cert(service::CertChoice cert) {
    service_->set_cert(cert);
}

void Service::set_latency(std::chrono::milliseconds latency) {
    service_->set_latency(latency);
}

std::string Service::closed_port_url() {
    // Port 9 (discard) is privileged and never served by these tests.
    return "https://127.0.0.1:9/lumivale";
}

service::Store& Service::store() {
    return service_->store();
}

TestAccount Service::add_account(const std::string& uid, const std::string& password,
                                 const std::string& type, int max_media) {
    store().add_account(uid, password, type, max_media);
    TestAccount account;
    account.uid = uid;
    account.password = password;
    // Hash and token come from the service's own functions, so authorization() carries the form
    // the server expects. The token is built from the hash, not from the plain password.
    account.hash = service::password_hash(password);
    account.token = service::make_token(uid, account.hash);
    return account;
}

std::string Service::add_photo(const std::string& owner, const std::string& description,
                               const service::Attributes& attributes) {
    // Incremented before use, so the first photo has seed 1 and the next 2. Both files of a photo
    // share the seed, and 320 x 240 and 100 x 75 have the same 4:3 shape.
    const unsigned seed = ++photo_seed_;
    return store().add_media(owner, jpeg(320, 240, seed), jpeg(100, 75, seed), description,
                             attributes);
}

std::string Service::grant(const std::string& guid, const std::string& kind, bool upload) {
    const std::string id =
        store().with([&](service::State& state) { return state.grant(guid, kind, upload); });
    return https_origin() + "/storage/" + id;
}

service::JpegSize Service::jpeg_size(const std::string& bytes) {
    return service::jpeg_size(bytes);
}

std::string Service::jpeg(int width, int height, unsigned seed) {
    return service::make_jpeg(width, height, seed);
}

std::string Service::path(const std::string& operation) {
    for (const char* absolute : {"/lumivale", "/storage/", "/Download/"}) {
        // rfind with position 0 can only match at the start, so this is a prefix test.
        // "/getcontacts" becomes "/lumivale/getcontacts", while "/storage/x" and paths already
        // expanded come back unchanged, so applying path() twice does no harm. Case and the
        // closing slash matter: "/Download" alone becomes "/lumivale/Download".
        if (operation.rfind(absolute, 0) == 0) {
            return operation;
        }
    }
    return "/lumivale" + operation;
}

}  // namespace lumivale::test
