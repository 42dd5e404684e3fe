/*
 * Runs an HTTPS listener and, unless its port is negative, a plain HTTP one on the loopback
 * address, and answers protocol calls, ticketed storage transfers and update downloads. A request
 * is recorded, delayed by the set latency, matched against the planned faults and then served, and
 * its record is marked answered when the handler leaves. Account and media data are reached
 * through store.with, while the request log and the stall state each have their own mutex.
 * Shutting down has to raise the closing flag before a listener is stopped, because stopping waits
 * for handlers that may be stalled.
 */
#include "tools/service/service.h"

#include <httplib.h>
#include <strings.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tools/service/credentials.h"
#include "tools/service/fault_replies.h"
#include "tools/service/operations.h"
#include "tools/service/update_signing.h"
#include "tools/service/xml_tree.h"

namespace lumivale::service {
namespace {

constexpr const char* kHost = "127.0.0.1";
constexpr const char* kServicePrefix = "/lumivale";
constexpr const char* kStoragePrefix = "/storage/";
constexpr const char* kDownloadPrefix = "/Download/";
constexpr const char* kProlog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// Each open connection holds one worker while it is kept alive.
constexpr std::size_t kWorkers = 48;

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A null server means closed. A port of 0 asks for any free one; open() writes the chosen number
// back, so a later reopening binds the same port and addresses already handed out stay valid.
struct Listener {
    bool tls = false;
    int port = 0;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
};

}  // namespace

// Names compare without regard to case, and the first match wins. An absent header and an empty
// one both give an empty string; has_header tells them apart.
std::string RecordedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0) {
            return value;
        }
    }
    return {};
}

bool RecordedRequest::has_header(const std::string& name) const {
    for (const auto& entry : headers) {
        if (strcasecmp(entry.first.c_str(), name.c_str()) == 0) {
            return true;
        }
    }
    return false;
}

// Handler threads share this object with the thread that owns the service. The counters they touch
// without a lock are atomic; started and refusing are plain, so start, stop, set_refusing and
// set_cert must not run at the same time as each other.
struct Service::Impl {
    Options options;
    CertFiles certs;
    std::unique_ptr<UpdateSigner> signer;
    Store store;
    FaultBook faults;
    Listener https;
    Listener http;

    std::atomic<std::int64_t> latency_ms{0};
    std::atomic<std::size_t> handling{0};  // requests in route() right now
    std::atomic<std::size_t> copies_downloaded{0};

    mutable std::mutex record_mutex;
    std::vector<RecordedRequest> recorded;
    // One counter numbers arrivals and replies alike, so requests can be ordered and overlaps
    // seen: if A arrives at 1, B at 2 and A is answered at 3, both were under way together.
    std::size_t events = 0;    // requests come and replies made, under record_mutex
    std::size_t clearing = 0;  // clear_requests() calls, under record_mutex

    std::mutex stall_mutex;
    std::condition_variable stall_cv;
    // Raised by each release. A stalled handler remembers the value it started with and leaves
    // once it differs.
    std::uint64_t stall_generation = 0;
    // Requests held by a stall fault right now and not yet released: a released one stops
    // counting at once, before its handler wakes, so a wait for the next stall never returns on it.
    std::size_t stalling = 0;
    // Guarded by stall_mutex. While it is set, stalls and pauses end at once.
    bool closing = false;
    bool refusing = false;
    bool started = false;

    void open(Listener& listener);
    void close(Listener& listener);
    void open_all();
    void close_all();
    void configure(httplib::Server& server, bool tls);
    // Records the request; its place and the clearing it belongs to, for answer().
    std::pair<std::size_t, std::size_t> record(const httplib::Request& req, bool tls);
    void answer(std::pair<std::size_t, std::size_t> place);
    bool apply(const Fault& fault, httplib::Response& res);
    void stall(const Fault& fault);
    // Waits that long unless the service closes meanwhile; false when it closes.
    bool pause(std::chrono::milliseconds time);
    // Carries the request out (protocol, storage or download).
    void serve(const httplib::Request& req, httplib::Response& res, bool tls);
    void route(const httplib::Request& req, httplib::Response& res, bool tls);
    void serve_protocol(const httplib::Request& req, httplib::Response& res,
                        const std::string& path);
    void serve_storage(const httplib::Request& req, httplib::Response& res, const std::string& id);
    void serve_download(httplib::Response& res, const std::string& name);
    std::string storage_base() const {
        return "https://" + std::string(kHost) + ":" + std::to_string(https.port) + kStoragePrefix;
    }
};

// The server stays in a local variable until it is accepting. If loading the certificate or
// binding throws, listener.server is still null and close() has nothing to do.
void Service::Impl::open(Listener& listener) {
    std::unique_ptr<httplib::Server> server;
    if (listener.tls) {
        auto ssl = std::make_unique<httplib::SSLServer>(certs.cert.c_str(), certs.key.c_str());
        if (!ssl->is_valid()) {
            throw std::runtime_error("test service: cannot load " + certs.cert.string());
        }
        server = std::move(ssl);
    } else {
        server = std::make_unique<httplib::Server>();
    }
    configure(*server, listener.tls);
    // Replies go out at once (no Nagle wait for the peer's delayed ACK), connections stay open
    // for the client's next request, and enough workers serve clients that keep connections.
    server->set_tcp_nodelay(true);
    server->set_keep_alive_max_count(100000);
    server->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    if (listener.port == 0) {
        listener.port = server->bind_to_any_port(kHost);
        if (listener.port <= 0) {
            throw std::runtime_error("test service: cannot bind a port");
        }
    } else if (!server->bind_to_port(kHost, listener.port)) {
        throw std::runtime_error("test service: cannot bind port " + std::to_string(listener.port));
    }
    // Set when listening returns, so the wait below also ends if the accept loop quits at once and
    // is_running never turns true. It is shared because the thread outlives this call.
    auto done = std::make_shared<std::atomic<bool>>(false);
    httplib::Server* raw = server.get();
    listener.thread = std::thread([raw, done] {
        raw->listen_after_bind();
        done->store(true);
    });
    // stop() only works once the accept loop runs.
    while (!raw->is_running() && !done->load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Moving the owner does not move the server, so the thread's raw pointer stays valid. close()
    // must join the thread before it resets this.
    listener.server = std::move(server);
}

void Service::Impl::close(Listener& listener) {
    if (!listener.server) {
        return;
    }
    // The order is fixed: stop ends the accept loop, join waits for the thread that still uses the
    // server, and only then may the server be destroyed.
    listener.server->stop();
    listener.thread.join();
    listener.server.reset();
}

void Service::Impl::configure(httplib::Server& server, bool tls) {
    auto handler = [this, tls](const httplib::Request& req, httplib::Response& res) {
        route(req, res, tls);
    };
    // One catch-all handler serves these four methods, so routing is done by serve() and planned
    // faults can hit any path, unknown ones included.
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Delete(".*", handler);
    // Turns an exception that escapes a handler, such as accounts.at for an absent account, into a
    // plain 500 reply.
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            res.status = 500;
            res.set_content("internal error", "text/plain");
        });
}

std::pair<std::size_t, std::size_t> Service::Impl::record(const httplib::Request& req, bool tls) {
    if (!options.record_requests) {
        // The largest index fails the bound check in answer(), so an unrecorded request needs no
        // special case there.
        return {static_cast<std::size_t>(-1), 0};
    }
    RecordedRequest entry;
    entry.scheme = tls ? "https" : "http";
    entry.method = req.method;
    // The target is preferred because it still holds the query as sent. "/a?b=1" splits into "/a"
    // and "b=1"; with no question mark, substr takes the whole text as the path.
    const std::string target = req.target.empty() ? req.path : req.target;
    const std::size_t question = target.find('?');
    entry.path = target.substr(0, question);
    entry.query = question == std::string::npos ? std::string() : target.substr(question + 1);
    for (const auto& header : req.headers) {
        entry.headers.emplace_back(header.first, header.second);
    }
    entry.body = req.body;
    // The entry is built before locking to keep the lock short. Its arrival number, its index and
    // the clearing count are taken under the same lock, so no clear_requests() can fall between
    // them.
    std::lock_guard lock(record_mutex);
    entry.arrived = ++events;
    recorded.push_back(std::move(entry));
    return {recorded.size() - 1, clearing};
}

void Service::Impl::answer(std::pair<std::size_t, std::size_t> place) {
    std::lock_guard lock(record_mutex);
    ++events;
    // The index alone is not enough. If a request sits at 0, the log is cleared and a new one
    // takes 0, the clearing count no longer matches and the late reply does not mark the newcomer.
    if (place.second == clearing && place.first < recorded.size()) {
        recorded[place.first].answered = events;
    }
}

void Service::Impl::stall(const Fault& fault) {
    std::unique_lock lock(stall_mutex);
    const std::uint64_t generation = stall_generation;
    auto released = [&] { return closing || stall_generation != generation; };
    ++stalling;
    // Wakes wait_for_stalls, which shares this condition variable with the stalled handlers. That
    // sharing is why every notification goes to all waiters.
    stall_cv.notify_all();
    // A zero duration means no limit: the handler then stays until release_stalls() or closing.
    if (fault.stall.count() > 0) {
        stall_cv.wait_for(lock, fault.stall, released);
    } else {
        stall_cv.wait(lock, released);
    }
    // A release has already set the count to zero. Subtracting again would wrap the unsigned
    // value, or take away a stall that began afterwards.
    if (stall_generation == generation) {
        --stalling;  // its own time passed, or the service closes; a release counted it out
    }
}

bool Service::Impl::apply(const Fault& fault, httplib::Response& res) {
    if (fault.kind == FaultKind::stall) {
        stall(fault);
        return false;  // late, but then the normal answer
    }
    return answer_fault(fault, res);  // false: carried out, and route changes the answer
}

bool Service::Impl::pause(std::chrono::milliseconds time) {
    std::unique_lock lock(stall_mutex);
    // Running out of time is the good outcome here: wait_for returns the predicate's value, false
    // unless closing, and it is negated. release_stalls() wakes this wait but does not end it.
    return !stall_cv.wait_for(lock, time, [&] { return closing; });
}

void Service::Impl::route(const httplib::Request& req, httplib::Response& res, bool tls) {
    // Counted before recording, so a request that shows in the log has already been counted as in
    // flight.
    ++handling;
    // Every reply is made whole before its first byte goes: the request is answered and handled
    // once route returns (a trickled reply is sent after that, as it was made).
    struct Handled {
        Impl& impl;
        std::pair<std::size_t, std::size_t> place;
        Handled(Impl& owner, std::pair<std::size_t, std::size_t> recorded)
            : impl(owner), place(recorded) {}
        Handled(const Handled&) = delete;
        Handled& operator=(const Handled&) = delete;
        ~Handled() {
            // The answer is noted before the count drops, so whoever sees in_flight() reach zero
            // finds those requests marked. Being a destructor, it also runs when serving throws.
            impl.answer(place);
            --impl.handling;
        }
    };
    const Handled handled(*this, record(req, tls));
    if (const auto delay = latency_ms.load(); delay > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    }
    const auto fault = faults.take(req.method, req.path, req.body);
    // A true result means the fault supplied the reply and the request is not carried out at all.
    // A stall returns false and goes on to the normal path.
    if (fault && apply(*fault, res)) {
        return;
    }
    if (fault && (fault->kind == FaultKind::lost_reply || fault->kind == FaultKind::trickle ||
                  fault->kind == FaultKind::paused)) {
        // The request is carried out into a separate response, so its changes to the store take
        // hold although the client gets a cut or slowed reply. For a lost reply this response is
        // simply dropped.
        httplib::Response carried_out;
        serve(req, carried_out, tls);
        if (fault->kind == FaultKind::lost_reply) {
            cut_reply(res, fault->size);
        } else {
            trickle_reply(
                res, std::move(carried_out.body), fault->piece, fault->every,
                [this](std::chrono::milliseconds time) { return pause(time); },
                fault->kind == FaultKind::paused);
        }
        return;
    }
    serve(req, res, tls);
    // These two faults edit the finished body, so they must come after serve.
    if (fault && fault->kind == FaultKind::missing_uid) {
        drop_first_media_uid(res.body);
    } else if (fault && fault->kind == FaultKind::stray_media) {
        add_stray_media(res.body);
    }
}

void Service::Impl::serve(const httplib::Request& req, httplib::Response& res, bool tls) {
    const std::string& path = req.path;
    // Protocol and storage paths exist only over TLS; on the plain listener they fall through to
    // 404, while downloads work on both. The cut keeps the leading slash, so "/lumivale/x" reaches
    // find_operation as "/x".
    if (tls && starts_with(path, std::string(kServicePrefix) + "/")) {
        serve_protocol(req, res, path.substr(std::string(kServicePrefix).size()));
    } else if (tls && starts_with(path, kStoragePrefix)) {
        serve_storage(req, res, path.substr(std::string(kStoragePrefix).size()));
    } else if (starts_with(path, kDownloadPrefix) && req.method == "GET") {
        serve_download(res, path.substr(std::string(kDownloadPrefix).size()));
    } else {
        res.status = 404;
        res.set_content("not found", "text/plain");
    }
}

// Checks run from cheap to costly: known path, then method, then credentials, then the document.
// An unauthorized caller is refused before its body is parsed.
void Service::Impl::serve_protocol(const httplib::Request& req, httplib::Response& res,
                                   const std::string& path) {
    const Operation* op = find_operation(path);
    if (op == nullptr) {
        res.status = 404;
        res.set_content("not found", "text/plain");
        return;
    }
    if (req.method != op->method) {
        res.status = 405;
        res.set_content("method not allowed", "text/plain");
        return;
    }
    std::string uid;
    if (op->authorized) {
        const auto credentials = parse_authorization(req.get_header_value("Authorization"));
        // A header that does not parse gives no credentials, and the short circuit then leaves the
        // store untouched.
        const bool known = credentials && store.with([&](State& state) {
            return state.authenticate(credentials->uid, credentials->hash);
        });
        if (!known) {
            res.status = 403;
            res.set_content("forbidden", "text/plain");
            return;
        }
        uid = credentials->uid;
    }
    XmlElement doc;
    std::string problem;
    // An operation without a request root skips parsing and runs with an empty document.
    if (op->request_root != nullptr) {
        try {
            doc = parse_xml(req.body);
            problem = check_protocol_document(doc, op->request_root);
        } catch (const XmlError& error) {
            problem = error.what();
        }
    }
    XmlWriter out;
    // A bad document is reported inside the XML reply, and the HTTP status is left alone.
    // Operations marked bare_error get the error element without their usual root around it.
    if (!problem.empty()) {
        if (!op->bare_error) {
            out.open(op->reply_root);
        }
        out.error("InvalidDataFormat", problem);
    } else {
        const std::string base = storage_base();
        store.with([&](State& state) {
            // Call refers to locals of this function and to the state lent by store.with, so an
            // operation must not keep it past its return.
            Call call{state, uid, doc, base, out};
            op->run(call);
        });
    }
    // The body is moved, not copied: a large account's list is tens of MB.
    res.body = out.finish();
    res.set_header("Content-Type", "text/xml; charset=utf-8");
}

// No account is checked here; the ticket id in the path alone decides what may be read or written.
void Service::Impl::serve_storage(const httplib::Request& req, httplib::Response& res,
                                  const std::string& id) {
    const bool upload = req.method == "PUT";
    if (!upload && req.method != "GET") {
        res.status = 405;
        return;
    }
    std::string body;
    bool id_kind_original = false;
    const int status = store.with([&](State& state) {
        // A download ticket is used up here, whatever the download's fate.
        const auto ticket = state.tickets.use(id, upload);
        if (!ticket) {
            return 403;
        }
        const auto item = state.media.find(ticket->guid);
        if (item == state.media.end()) {
            return 404;
        }
        if (upload) {
            // A second upload of the same kind replaces the first. The item is not committed by
            // this; that takes a separate protocol call.
            item->second.files[ticket->kind] = req.body;
            return 200;
        }
        const auto file = item->second.files.find(ticket->kind);
        if (file == item->second.files.end()) {
            return 404;
        }
        // The bytes are copied out inside the callback so that the response can be built after the
        // store has been left.
        body = file->second;
        id_kind_original = ticket->kind == "original";
        return 200;
    });
    res.status = status;
    if (status == 200 && !upload) {
        // Counts successful downloads of originals only; thumbnails and refused requests leave the
        // number unchanged.
        if (id_kind_original) {
            ++copies_downloaded;
        }
        res.set_content(body, "image/jpeg");
    } else if (status != 200) {
        res.set_content("storage refused the request", "text/plain");
    }
}

void Service::Impl::serve_download(httplib::Response& res, const std::string& name) {
    // Works on a copy, so building the reply and signing the package happen outside the store.
    const ManifestInfo manifest = store.with([](State& state) { return state.manifest; });
    if (name == "manifest.xml") {
        res.set_content(std::string(kProlog) + "<manifest><application file=\"" +
                            xml_escape(manifest.file) + "\" version=\"" +
                            xml_escape(manifest.version) + "\" mandatory=\"" +
                            (manifest.mandatory ? "true" : "false") + "\"/></manifest>",
                        "text/xml");
    } else if (name == manifest.file && !manifest.package.empty()) {
        res.set_content(manifest.package, "application/octet-stream");
    } else if (name == manifest.file + ".sig" && !manifest.package.empty()) {
        res.set_content(signer->sign(manifest.package), "application/octet-stream");
    } else {
        res.status = 404;
        res.set_content("not found", "text/plain");
    }
}

// Prepares certificates, the signer and the store but opens no port; that waits for start(). With
// a configured port of 0, the real number is known only after the first opening.
Service::Service(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    impl_->certs = cert_files(impl_->options.data_dir, impl_->options.cert);
    impl_->signer = std::make_unique<UpdateSigner>(impl_->options.data_dir);
    impl_->https.tls = true;
    impl_->https.port = impl_->options.port;
    impl_->http.port = impl_->options.http_port;
    impl_->latency_ms = impl_->options.latency.count();
    impl_->store.with([&](State& state) { state.plain_ids = impl_->options.plain_ids; });
}

void Service::set_latency(std::chrono::milliseconds latency) {
    impl_->latency_ms = latency.count();
}

Service::~Service() {
    // The handler threads use the Impl, so they must be finished before it is destroyed.
    stop();
}

void Service::Impl::open_all() {
    {
        std::lock_guard lock(stall_mutex);
        // Cleared before the listeners open, because a stall in the very first request would
        // otherwise end at once.
        closing = false;
    }
    open(https);
    if (options.http_port >= 0) {
        open(http);
    }
}

void Service::Impl::close_all() {
    {
        std::lock_guard lock(stall_mutex);
        closing = true;  // stalled handlers return before their listener waits for them
    }
    stall_cv.notify_all();
    // The flag set above covers both listeners, so handlers stalled on either one let go before
    // the first is stopped.
    close(https);
    close(http);
}

void Service::start() {
    // A second start does nothing. started is set only after both openings succeed, so a start
    // that throws can be tried again.
    if (!impl_->started) {
        impl_->open_all();
        impl_->started = true;
        impl_->refusing = false;
    }
}

void Service::stop() {
    // Does not ask whether the service started: closing a closed listener does nothing, and this
    // way one opened before a failed start is closed too.
    impl_->close_all();
    impl_->started = false;
}

int Service::port() const {
    return impl_->https.port;
}
int Service::http_port() const {
    return impl_->http.port;
}

std::string Service::https_origin() const {
    return "https://" + std::string(kHost) + ":" + std::to_string(impl_->https.port);
}

std::string Service::service_url() const {
    return https_origin() + kServicePrefix;
}

std::string Service::download_url() const {
    // With the plain listener disabled its port is negative and useless in an address, so
    // downloads go through HTTPS, where serve() accepts them as well.
    if (impl_->options.http_port < 0) {
        return https_origin() + "/Download";
    }
    return "http://" + std::string(kHost) + ":" + std::to_string(impl_->http.port) + "/Download";
}

std::string Service::update_public_key() const {
    return impl_->signer->public_key_hex();
}

std::filesystem::path Service::ca_file() const {
    return impl_->certs.ca;
}
std::filesystem::path Service::other_ca_file() const {
    return impl_->certs.other_ca;
}

std::vector<RecordedRequest> Service::requests() const {
    std::lock_guard lock(impl_->record_mutex);
    // Returns a copy made under the lock, so the caller can read it while new requests are being
    // recorded.
    return impl_->recorded;
}

std::size_t Service::in_flight() const {
    return impl_->handling.load();
}

std::size_t Service::request_count() const {
    std::lock_guard lock(impl_->record_mutex);
    return impl_->recorded.size();
}

std::size_t Service::copy_downloads() const {
    return impl_->copies_downloaded.load();
}

void Service::clear_requests() {
    std::lock_guard lock(impl_->record_mutex);
    impl_->recorded.clear();
    // Makes the places held by requests still in progress stale, so their replies are not written
    // to entries recorded later.
    ++impl_->clearing;
}

void Service::add_fault(Fault fault) {
    impl_->faults.add(std::move(fault));
}
void Service::clear_faults() {
    impl_->faults.clear();
}

bool Service::wait_for_stalls(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(impl_->stall_mutex);
    // True as soon as at least count requests are stalled, which for 0 is immediate; false when
    // the limit passes first.
    return impl_->stall_cv.wait_for(lock, limit, [&] { return impl_->stalling >= count; });
}

void Service::release_stalls() {
    {
        std::lock_guard lock(impl_->stall_mutex);
        // Frees the handlers stalled now and no later ones, since a new stall starts from the
        // raised generation. The count is zeroed under the same lock, so a waiter cannot count a
        // handler that has been let go.
        ++impl_->stall_generation;
        impl_->stalling = 0;
    }
    impl_->stall_cv.notify_all();
}

void Service::set_refusing(bool refusing) {
    // Does nothing before start() or when the state is already as asked, so open and close calls
    // stay paired.
    if (!impl_->started || refusing == impl_->refusing) {
        return;
    }
    if (refusing) {
        // Closes the ports themselves, so clients fail to connect instead of getting an error
        // reply. Handlers stalled at that moment are ended too.
        impl_->close_all();
    } else {
        impl_->open_all();
    }
    // Updated last, so if reopening throws, the service still counts as refusing.
    impl_->refusing = refusing;
}

void Service::set_cert(CertChoice cert) {
    impl_->options.cert = cert;
    // Must be replaced before the listener opens again, since open() loads the files named here.
    impl_->certs = cert_files(impl_->options.data_dir, cert);
    if (!impl_->started || impl_->refusing) {
        return;  // the next opening presents it
    }
    {
        std::lock_guard lock(impl_->stall_mutex);
        impl_->closing = true;  // stalled handlers return before their listener waits for them
    }
    impl_->stall_cv.notify_all();
    // Only the HTTPS listener is restarted, on the same port; the plain one keeps serving. Stalls
    // held on the plain listener are ended by the flag as well.
    impl_->close(impl_->https);
    {
        std::lock_guard lock(impl_->stall_mutex);
        // Must be reset before reopening, or stall faults would stop holding requests from here
        // on.
        impl_->closing = false;
    }
    impl_->open(impl_->https);
}

Store& Service::store() {
    return impl_->store;
}

}  // namespace lumivale::service
