/*
 * Serves one prepared reply over TLS on a loopback port to whichever client connects. The static
 * builders compose a Reply as data, with large bodies described as a repeated unit so that they
 * need not be held whole. The constructor loads a certificate, binds the listener and starts the
 * one thread, which accepts a client, reads its request, sends the reply and closes before
 * accepting the next. The stop flag, the current client's descriptor and the condition variable
 * are shared with the destructor, which uses them to break off whatever that thread is blocked in.
 */
#include "tests/support/hostile_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "tests/support/http_request_reader.h"

namespace lumivale::test {

namespace {

// The process id separates programs running side by side and the counter separates peers within
// one program. A folder left by an earlier process with the same id is emptied first.
std::filesystem::path MakePeerFolder() {
    static std::atomic<unsigned> counter{0};
    const auto dir =
        std::filesystem::temp_directory_path() / ("lumivale-hostile-" + std::to_string(::getpid()) +
                                                  "-" + std::to_string(counter.fetch_add(1)));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// An empty length leaves Content-Length out, so only the closing connection marks the end of the
// body.
std::string OkHead(const std::string& content_type, const std::string& length) {
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: " + content_type + "\r\n";
    if (!length.empty()) {
        head += "Content-Length: " + length + "\r\n";
    }
    return head + "Connection: close\r\n\r\n";
}

}  // namespace

// Freeing a null context does nothing, so this also holds when SSL_CTX_new failed.
struct HostilePeer::Tls {
    SSL_CTX* context = nullptr;
    ~Tls() { SSL_CTX_free(context); }
};

HostilePeer::Reply HostilePeer::NestedXml(std::size_t depth) {
    Reply reply;
    reply.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    reply.unit = "<a>";
    reply.repeat = depth;
    for (std::size_t i = 0; i < depth; ++i) {
        reply.tail += "</a>";
    }
    // The 3 is the size of the unit "<a>". A depth of 2 gives 38 + 6 + 8 = 52 bytes.
    const std::uint64_t length = reply.body.size() + 3 * depth + reply.tail.size();
    reply.head = OkHead("text/xml; charset=utf-8", std::to_string(length));
    return reply;
}

HostilePeer::Reply HostilePeer::AttributesXml(std::size_t count) {
    Reply reply;
    reply.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a";
    for (std::size_t i = 0; i < count; ++i) {
        // The index keeps the names distinct, since XML forbids a repeated attribute in one
        // element. A count of 2 gives <a n0='' n1=''/>.
        reply.body += " n" + std::to_string(i) + "=''";
    }
    reply.body += "/>";
    reply.head = OkHead("text/xml; charset=utf-8", std::to_string(reply.body.size()));
    return reply;
}

HostilePeer::Reply HostilePeer::TextXml(std::uint64_t size) {
    Reply reply;
    reply.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>";
    reply.unit = std::string(64 * 1024, 'x');
    // Whole 64 KiB units go out as repeats and the remainder goes into the tail: a size of 150000
    // is 2 units and 18928 bytes more.
    reply.repeat = size / reply.unit.size();
    reply.tail = std::string(size % reply.unit.size(), 'x') + "</a>";
    const std::uint64_t length =
        reply.body.size() + reply.repeat * reply.unit.size() + reply.tail.size();
    reply.head = OkHead("text/xml; charset=utf-8", std::to_string(length));
    return reply;
}

HostilePeer::Reply HostilePeer::ListingXml(std::size_t count, bool real) {
    Reply reply;
    reply.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><get-user-media-response>";
    reply.unit =
        real ? "<lv:media mime-type=\"photo\" uid=\"alice@example.org\" "
               "guid=\"/alice@example.org/2024-06-01/photo/8c1f2a4e-61b0-4c1d-9b7e-3a52c0d9e411\">"
               "<lv:meta-data><lv:attribute name=\"hash.code\">9999999</lv:attribute>"
               "<lv:attribute name=\"hash.type\">MD5</lv:attribute>"
               "<lv:attribute name=\"original.name\">IMG_20240601_101500.jpg</lv:attribute>"
               "</lv:meta-data></lv:media>"
             : "<media mime-type='photo' uid='a' guid='g'/>";
    reply.repeat = count;
    reply.tail = "</get-user-media-response>";
    const std::uint64_t length =
        reply.body.size() + reply.repeat * reply.unit.size() + reply.tail.size();
    reply.head = OkHead("text/xml; charset=utf-8", std::to_string(length));
    return reply;
}

HostilePeer::Reply HostilePeer::Filler(std::uint64_t size, bool announce) {
    Reply reply;
    reply.unit = std::string(64 * 1024, '\xff');
    reply.repeat = size / reply.unit.size();
    reply.tail = std::string(size % reply.unit.size(), '\xff');
    reply.head = OkHead("image/jpeg", announce ? std::to_string(size) : std::string());
    return reply;
}

HostilePeer::Reply HostilePeer::Drip(std::chrono::milliseconds every) {
    Reply reply;
    reply.head = OkHead("text/xml; charset=utf-8", "1000000");
    // Answer cycles through the body, so this one byte is sent again and again until the client
    // leaves or the peer stops.
    reply.body = "<";
    reply.drip = every;
    return reply;
}

HostilePeer::Reply HostilePeer::Stall(std::uint64_t announced, std::size_t sent) {
    Reply reply;
    reply.head = OkHead("image/jpeg", std::to_string(announced));
    reply.body = std::string(sent, '\xff');
    reply.stalls = true;
    return reply;
}

HostilePeer::HostilePeer(Reply reply, service::CertChoice cert)
    : reply_(std::move(reply)), dir_(MakePeerFolder()), tls_(std::make_unique<Tls>()) {
    const service::CertFiles files = service::cert_files(dir_, cert);
    tls_->context = SSL_CTX_new(TLS_server_method());
    if (tls_->context == nullptr ||
        SSL_CTX_use_certificate_file(tls_->context, files.cert.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(tls_->context, files.key.c_str(), SSL_FILETYPE_PEM) != 1) {
        throw std::runtime_error("hostile peer: cannot load its certificate");
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    // The port stays 0, so the system picks a free one; getsockname then writes it back into the
    // same address.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    auto* any = reinterpret_cast<sockaddr*>(&address);
    if (listener_ < 0 || ::bind(listener_, any, length) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, any, &length) != 0) {
        throw std::runtime_error("hostile peer: cannot listen");
    }
    port_ = ntohs(address.sin_port);
    // The thread starts last because Serve uses the context and the listener at once.
    thread_ = std::thread([this] { Serve(); });
}

HostilePeer::~HostilePeer() {
    {
        // Setting the flag under the lock keeps a thread in Pause or WaitForStop from missing the
        // wake-up between its check and its sleep.
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    ::shutdown(listener_, SHUT_RDWR);
    // Shutting the sockets down ends a blocked accept, read or write, without which the join could
    // wait forever. The listener is closed only after the join, when the thread no longer uses its
    // descriptor.
    const int client = client_.load();
    if (client >= 0) {
        ::shutdown(client, SHUT_RDWR);
    }
    thread_.join();
    ::close(listener_);
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::string HostilePeer::Url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

std::string HostilePeer::CaFile() const {
    return (dir_ / "ca.pem").string();
}

void HostilePeer::Serve() {
    // A write to a client that is gone fails with EPIPE on this thread instead of ending the
    // test program.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    while (!stopping_) {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        // The descriptor is published before the flag is read, while the destructor sets the flag
        // before reading the descriptor. Whichever comes second sees the other's write, so a
        // client accepted during the stop is shut down too.
        client_ = client;
        if (stopping_) {
            ::shutdown(client, SHUT_RDWR);
        }
        Answer(client);
        client_ = -1;
        ::close(client);
    }
}

void HostilePeer::Answer(int client) {
    SSL* ssl = SSL_new(tls_->context);
    if (ssl == nullptr) {
        return;
    }
    // SSL_free does not close a descriptor set this way; Serve does.
    SSL_set_fd(ssl, client);
    // A client that refuses the certificate ends the handshake here.
    const auto read = [ssl](char* buffer, std::size_t size) {
        return SSL_read(ssl, buffer, static_cast<int>(size));
    };
    if (SSL_accept(ssl) == 1 && !ReadHttpRequest(read).empty()) {
        bool open = Send(ssl, reply_.head);
        if (reply_.drip.count() > 0) {
            for (std::size_t i = 0; open; ++i) {
                // Unit, repeat and tail are not used here. The index wraps around the body, and an
                // empty body drips spaces.
                open = Pause(reply_.drip) &&
                       Send(ssl, std::string(1, reply_.body.empty()
                                                    ? ' '
                                                    : reply_.body[i % reply_.body.size()]));
            }
        } else {
            open = open && Send(ssl, reply_.body);
            // The units go in batches, so a huge body costs few writes.
            std::string batch;
            for (std::uint64_t i = 0; open && i < reply_.repeat; ++i) {
                batch += reply_.unit;
                // Four 64 KiB units fill a batch, as do 87382 of the 3-byte "<a>". The last unit
                // flushes whatever is left.
                if (batch.size() >= 256 * 1024 || i + 1 == reply_.repeat) {
                    open = Send(ssl, batch);
                    batch.clear();
                }
            }
            if (open && Send(ssl, reply_.tail)) {
                if (reply_.stalls) {
                    WaitForStop();
                } else {
                    // The close notification lets the client tell a finished reply from a cut
                    // connection, which matters when no length was announced.
                    SSL_shutdown(ssl);
                }
            }
        }
    }
    SSL_free(ssl);
    // OpenSSL keeps its errors per thread, and this thread goes on to the next client.
    ERR_clear_error();
}

bool HostilePeer::Send(void* ssl, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size() && !stopping_) {
        // The 1 MiB cap keeps the size within an int and has the stop flag checked between writes.
        // Empty input writes nothing and reports only whether the peer is still running.
        const std::size_t step = std::min<std::size_t>(bytes.size() - sent, 1 << 20);
        const int n =
            SSL_write(static_cast<SSL*>(ssl), bytes.data() + sent, static_cast<int>(step));
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return !stopping_;
}

bool HostilePeer::Pause(std::chrono::milliseconds pause) {
    std::unique_lock<std::mutex> guard(lock_);
    // wait_for returns the predicate's value, true once stopping, hence the negation; a spurious
    // wake-up does not shorten the pause.
    return !wake_.wait_for(guard, pause, [this] { return stopping_.load(); });
}

void HostilePeer::WaitForStop() {
    std::unique_lock<std::mutex> guard(lock_);
    // No other client is accepted during this wait, as it holds the only serving thread.
    wake_.wait(guard, [this] { return stopping_.load(); });
}

}  // namespace lumivale::test
