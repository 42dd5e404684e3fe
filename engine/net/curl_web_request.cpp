#include "engine/net/curl_web_request.h"

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <string_view>

#include "core/exceptions.h"
#include "core/text.h"
#include "engine/net/cancel_flag.h"
#include "engine/net/curl_errors.h"
#include "engine/net/deadline_scope.h"

namespace Engine::Net {

namespace {

// libcurl's process-wide set-up runs once, before the first handle of any thread is made; it is
// never undone, so handles may live until the very end of the process.
CURLcode InitializeCurl() {
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result;
}

[[noreturn]] void ThrowStatus(long status) {
    throw core::http_exception(
        "We've got an error while receiving the response. StatusCode: " + std::to_string(status),
        static_cast<std::int32_t>(status));
}

std::string AsciiLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return text;
}

bool IsTokenChar(unsigned char c) {
    return c > 0x20 && c < 0x7f && std::strchr("\"(),/:;<=>?@[\\]{}", c) == nullptr;
}

bool IsHostChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

// Bytes that may not stand in a request line are sent percent-encoded (UTF-8 for wide text).
std::string EncodeTarget(const std::wstring& target) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::string bytes = core::wide_to_utf8(target);
    if (bytes.empty() && !target.empty()) {
        ThrowInvalidUrl();
    }
    std::string out;
    for (unsigned char c : bytes) {
        if (c <= 0x20 || c >= 0x7f || std::strchr("\"<>\\^`{|}", c) != nullptr) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0f];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The URL handed to libcurl is rebuilt from the parsed parts, so the connection goes exactly to
// the host that was parsed; user information and fragment are never sent.
std::string BuildUrl(const Uri& uri) {
    std::string url;
    switch (uri.GetSchemeValue()) {
        case UriScheme::Https:
            url = "https://";
            break;
        case UriScheme::Http:
        case UriScheme::None:
            url = "http://";
            break;
        case UriScheme::Ftp:
            ThrowUnsupportedScheme();
    }
    const std::string host = core::wide_to_utf8(uri.GetHost());
    if (host.empty() || !std::all_of(host.begin(), host.end(), [](char c) {
            return IsHostChar(static_cast<unsigned char>(c));
        })) {
        ThrowInvalidUrl();
    }
    url += host;
    if (uri.GetPort() != 0) {
        url += ':' + std::to_string(uri.GetPort());
    }
    return url + EncodeTarget(uri.GetPathAndQuery());
}

// Headers the transport writes itself from the request; a caller's value would break framing.
bool IsTransportHeader(const std::string& lower_name) {
    return lower_name == "host" || lower_name == "content-length" ||
           lower_name == "transfer-encoding";
}

struct HeaderList {
    curl_slist* list = nullptr;
    HeaderList() = default;
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;
    ~HeaderList() { curl_slist_free_all(list); }

    void Append(const std::string& line) {
        curl_slist* next = curl_slist_append(list, line.c_str());
        if (next == nullptr) {
            ThrowOutOfMemory();
        }
        list = next;
    }
};

// Headers in map order; a name repeated in another letter case keeps its first value. libcurl's
// own Accept, Expect and Content-Type are suppressed unless the caller sends them.
void BuildHeaders(const std::map<std::wstring, std::wstring>& headers, HeaderList& out) {
    std::set<std::string> seen;
    for (const auto& [wide_name, wide_value] : headers) {
        const std::string name = core::wide_to_utf8(wide_name);
        const std::string value = core::wide_to_utf8(wide_value);
        const bool name_ok = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
            return IsTokenChar(static_cast<unsigned char>(c));
        });
        const bool value_ok = value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos &&
                              (wide_value.empty() || !value.empty());
        if (!name_ok || !value_ok) {
            throw core::http_exception("The request header '" +
                                           (name_ok ? name : std::string("?")) +
                                           "' holds a character that a header cannot carry.",
                                       0);
        }
        const std::string lower = AsciiLower(name);
        if (IsTransportHeader(lower) || !seen.insert(lower).second) {
            continue;
        }
        // "Name;" is libcurl's way of sending a header with an empty value.
        out.Append(value.empty() ? name + ";" : name + ": " + value);
    }
    for (const char* suppressed : {"Accept", "Expect", "Content-Type"}) {
        if (seen.count(AsciiLower(suppressed)) == 0) {
            out.Append(std::string(suppressed) + ":");
        }
    }
}

}  // namespace

// State of one exchange that libcurl holds on to while it runs: its header list, its error text and
// what its callbacks share (the callbacks must not throw).
struct CurlWebRequestImpl::Transfer {
    CURL* easy = nullptr;
    IReplySink* sink = nullptr;
    const std::vector<char>* upload = nullptr;
    std::size_t upload_position = 0;
    HeaderList header_list;
    char detail[CURL_ERROR_SIZE] = {};
    CURLcode result = CURLE_OK;
    bool started = false;
    // Between a reply's status line and the empty line that ends its header block.
    bool in_headers = true;
    long error_status = 0;
    std::exception_ptr failure;

    // Idle watch: a stretch without any byte moving longer than the limit ends the transfer.
    std::chrono::milliseconds idle_limit{0};
    std::chrono::steady_clock::time_point last_progress = std::chrono::steady_clock::now();
    curl_off_t last_down = 0;
    curl_off_t last_up = 0;
    bool connected = false;
    bool idle_timed_out = false;

    // The flag of the sending thread, if it carries one.
    CancelFlag* cancel = nullptr;
    bool cancelled = false;

    // Called before the first body byte: refuses error statuses, then opens the sink.
    bool Start() {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 400) {
            error_status = status;
            return false;
        }
        curl_off_t announced = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        started = true;
        sink->Begin(announced);
        return true;
    }
};

namespace {

using Transfer = CurlWebRequestImpl::Transfer;

// Follows the header blocks: libcurl hands over whole lines, the empty one ends a block.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    const std::size_t length = size * count;
    const std::string_view line(data, length);
    auto& transfer = *static_cast<Transfer*>(user);
    transfer.in_headers = line != "\r\n" && line != "\n";
    // A header line is progress, though the body's count does not move.
    transfer.last_progress = std::chrono::steady_clock::now();
    return length;
}

std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    try {
        if (!transfer.started && !transfer.Start()) {
            return 0;
        }
        transfer.sink->Write(data, length);
        return length;
    } catch (...) {
        transfer.failure = std::current_exception();
        return 0;
    }
}

std::size_t OnRead(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t left = transfer.upload->size() - transfer.upload_position;
    const std::size_t length = std::min(left, size * count);
    std::memcpy(buffer, transfer.upload->data() + transfer.upload_position, length);
    transfer.upload_position += length;
    return length;
}

int OnProgress(void* user, curl_off_t /*down_total*/, curl_off_t down_now, curl_off_t /*up_total*/,
               curl_off_t up_now) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (transfer.cancel != nullptr && transfer.cancel->IsCancelled()) {
        transfer.cancelled = true;
        return 1;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!transfer.connected) {
        // Connecting is bounded by its own time-out; the idle watch starts once it is done.
        curl_off_t pretransfer = 0;
        curl_easy_getinfo(transfer.easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
        if (pretransfer > 0) {
            transfer.connected = true;
            transfer.last_progress = now;
        }
    }
    if (down_now != transfer.last_down || up_now != transfer.last_up) {
        transfer.last_down = down_now;
        transfer.last_up = up_now;
        transfer.last_progress = now;
        return 0;
    }
    if (transfer.idle_limit.count() > 0 && now - transfer.last_progress > transfer.idle_limit) {
        transfer.idle_timed_out = true;
        return 1;
    }
    return 0;
}

int OnSeek(void* user, curl_off_t offset, int origin) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (origin != SEEK_SET || offset < 0 ||
        static_cast<std::uint64_t>(offset) > transfer.upload->size()) {
        return CURL_SEEKFUNC_CANTSEEK;
    }
    transfer.upload_position = static_cast<std::size_t>(offset);
    return CURL_SEEKFUNC_OK;
}

// Sockets of a transfer under a cancel flag are known to the flag, which shuts them down to wake
// a stalled transfer at once.
curl_socket_t OnOpenSocket(void* user, curlsocktype /*purpose*/, curl_sockaddr* address) {
    const curl_socket_t socket = ::socket(address->family, address->socktype, address->protocol);
    if (socket != CURL_SOCKET_BAD) {
        static_cast<CancelFlag*>(user)->AddSocket(socket);
    }
    return socket;
}

int OnCloseSocket(void* user, curl_socket_t socket) {
    static_cast<CancelFlag*>(user)->RemoveSocket(socket);
    return ::close(socket);
}

[[noreturn]] void ThrowCancelled() {
    throw core::http_exception("The request was cancelled.", 0);
}

// What is left of the calling thread's bound on its requests (DeadlineScope), in milliseconds;
// -1 when it has none. A bound that has passed throws, before anything is sent.
long BoundLeftMs() {
    const auto until = DeadlineScope::Current();
    if (!until) {
        return -1;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        *until - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
        throw core::http_exception("The request timed out: the time given to it has passed.", 0);
    }
    return static_cast<long>(left.count());
}

void RethrowFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
}

}  // namespace

struct CurlWebRequestImpl::Handle {
    CURL* easy = nullptr;
    // Kept as long as the handle, whose sockets it may still close.
    std::shared_ptr<CancelFlag> cancel;
    explicit Handle(std::shared_ptr<CancelFlag> flag)
        : easy(curl_easy_init()), cancel(std::move(flag)) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
        }
    }
};

namespace {

// Each thread keeps one handle between its exchanges, so its connections (and TLS sessions) are
// kept alive and used again by its next request to the same host. A handle belongs to the cancel
// flag its thread carried when it was made, since the flag shuts down the handle's sockets; a
// thread that carries another flag gets a new handle.
struct ThreadHandle {
    std::unique_ptr<CurlWebRequestImpl::Handle> handle;
    bool busy = false;
};

thread_local ThreadHandle thread_handle;

// The calling thread's handle for one exchange, or a handle of the request's own while the
// thread's is in use (an exchange started from inside another).
class HandleLease {
public:
    HandleLease(const std::shared_ptr<CancelFlag>& cancel,
                std::unique_ptr<CurlWebRequestImpl::Handle>& own) {
        ThreadHandle& slot = thread_handle;
        if (slot.busy) {
            own = std::make_unique<CurlWebRequestImpl::Handle>(cancel);
            handle_ = own.get();
            return;
        }
        if (!slot.handle || slot.handle->easy == nullptr || slot.handle->cancel != cancel) {
            slot.handle.reset();
            slot.handle = std::make_unique<CurlWebRequestImpl::Handle>(cancel);
        } else {
            curl_easy_reset(slot.handle->easy);
        }
        slot.busy = true;
        handle_ = slot.handle.get();
        leased_ = true;
    }
    ~HandleLease() {
        if (leased_) {
            thread_handle.busy = false;
        }
    }
    HandleLease(const HandleLease&) = delete;
    HandleLease& operator=(const HandleLease&) = delete;

    CurlWebRequestImpl::Handle& get() const { return *handle_; }

private:
    CurlWebRequestImpl::Handle* handle_ = nullptr;
    bool leased_ = false;
};

}  // namespace

CurlWebRequestImpl::CurlWebRequestImpl(std::shared_ptr<Uri> parsed)
    : HttpWebRequestImpl(std::move(parsed)) {}

CurlWebRequestImpl::~CurlWebRequestImpl() = default;

void CurlWebRequestImpl::Send(IReplySink& sink) {
    const std::string url = BuildUrl(*uri);
    const std::shared_ptr<CancelFlag> cancel = CancelFlag::Current();
    if (cancel && cancel->IsCancelled()) {
        ThrowCancelled();
    }
    const long bound_left = BoundLeftMs();
    if (InitializeCurl() != CURLE_OK) {
        ThrowCurlFailure({CURLE_FAILED_INIT, false, ""});
    }
    handle_.reset();
    const HandleLease lease(cancel, handle_);
    if (lease.get().easy == nullptr) {
        ThrowOutOfMemory();
    }

    Transfer transfer;
    transfer.easy = lease.get().easy;
    transfer.sink = &sink;
    transfer.upload = &body;
    transfer.cancel = cancel.get();
    SetHeaders(transfer);
    SetTarget(transfer, url);
    WatchTransfer(transfer, bound_left);
    SetReplyCallbacks(transfer);
    SetMethodAndBody(transfer);

    transfer.result = curl_easy_perform(transfer.easy);
    ThrowIfFailed(transfer);
    FinishReply(transfer);
}

void CurlWebRequestImpl::SetHeaders(Transfer& transfer) const {
    BuildHeaders(headers, transfer.header_list);
    curl_easy_setopt(transfer.easy, CURLOPT_HTTPHEADER, transfer.header_list.list);
}

void CurlWebRequestImpl::SetTarget(Transfer& transfer, const std::string& url) const {
    CURL* easy = transfer.easy;
    const bool secure = uri->GetSchemeValue() == UriScheme::Https;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string ca_file = core::wide_to_utf8(extra_ca_file);
    if (!ca_file.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, ca_file.c_str());
    }
}

void CurlWebRequestImpl::WatchTransfer(Transfer& transfer, long bound_left) const {
    CURL* easy = transfer.easy;
    if (timeout > 0) {
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout));
        transfer.idle_limit = std::chrono::milliseconds(std::max(timeout, reply_wait_timeout));
    }
    long whole = static_cast<long>(deadline > 0 ? deadline : kDefaultDeadlineMs);
    if (bound_left >= 0) {
        whole = std::min(whole, bound_left);
    }
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, whole);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    if (transfer.cancel != nullptr) {
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &OnOpenSocket);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, transfer.cancel);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &OnCloseSocket);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, transfer.cancel);
    }
}

void CurlWebRequestImpl::SetReplyCallbacks(Transfer& transfer) {
    CURL* easy = transfer.easy;
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.detail);
}

void CurlWebRequestImpl::SetMethodAndBody(Transfer& transfer) const {
    CURL* easy = transfer.easy;
    switch (method) {
        case HttpMethod::Get:
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            break;
        case HttpMethod::Head:
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
            break;
        case HttpMethod::Post:
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(body.size()));
            break;
        case HttpMethod::Put:
            curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, &OnRead);
            curl_easy_setopt(easy, CURLOPT_READDATA, &transfer);
            curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &OnSeek);
            curl_easy_setopt(easy, CURLOPT_SEEKDATA, &transfer);
            curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(body.size()));
            break;
        default:
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, GetMethodText(method).c_str());
            break;
    }
}

void CurlWebRequestImpl::ThrowIfFailed(const Transfer& transfer) {
    const CURLcode result = transfer.result;
    if (transfer.cancelled ||
        (result != CURLE_OK && transfer.cancel != nullptr && transfer.cancel->IsCancelled())) {
        ThrowCancelled();
    }
    if (transfer.failure) {
        RethrowFailure(transfer.failure);
    }
    if (transfer.error_status != 0) {
        ThrowStatus(transfer.error_status);
    }
    if (transfer.idle_timed_out) {
        ThrowCurlFailure({CURLE_OPERATION_TIMEDOUT, false, ""});
    }
    if (result != CURLE_OK) {
        long redirects = 0;
        curl_easy_getinfo(transfer.easy, CURLINFO_REDIRECT_COUNT, &redirects);
        ThrowCurlFailure(
            {result, redirects > 0, transfer.detail, transfer.in_headers && !transfer.started});
    }
}

void CurlWebRequestImpl::FinishReply(Transfer& transfer) {
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400) {
        ThrowStatus(status);
    }
    if (!transfer.started) {
        // No body arrived at all.
        transfer.sink->Begin(0);
    }
}

}  // namespace Engine::Net
