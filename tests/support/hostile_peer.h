#pragma once
// Test support: a small HTTPS server on 127.0.0.1 that plays a hostile service. It answers every
// request with one reply the test chose: deeply nested XML, an element with millions of
// attributes or a text of many megabytes, a huge body (announced or not), or a
// drip of one body byte every N ms; it presents one of the test service's certificates
// (tools/service/certs.h: trusted, wrong host, not yet valid, ...). Connections are served one at
// a time on one thread, each closed after its reply (or held open without another byte, for a
// reply that stalls); the destructor ends a reply in progress.
// Set-up failures throw std::runtime_error.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tools/service/certs.h"

namespace lumivale::test {

class HostilePeer {
public:
    // One reply: `head` (status line and headers, with the empty line), then `body`, then `unit`
    // repeated `repeat` times, then `tail`. With a `drip` pause the body bytes go one at a time,
    // each after the pause, without end. A reply that `stalls` then sends nothing more and keeps
    // the connection open until the peer ends.
    struct Reply {
        std::string head;
        std::string body;
        std::string unit;
        std::uint64_t repeat = 0;
        std::string tail;
        std::chrono::milliseconds drip{0};
        bool stalls = false;
    };

    // A 200 reply with Content-Length: an XML document of `depth` nested <a> elements.
    static Reply NestedXml(std::size_t depth);
    // A 200 reply with Content-Length: an XML document of one element with `count` attributes of
    // distinct names and empty values.
    static Reply AttributesXml(std::size_t count);
    // A 200 reply with Content-Length: an XML document of one element with a text of `size`
    // bytes.
    static Reply TextXml(std::uint64_t size);
    // A 200 reply with Content-Length: a photo listing of `count` media elements, each with its
    // keys and nothing else, or, when `real`, each as the service lists a real photo (an id of
    // its usual length, a file name and the hash attributes).
    static Reply ListingXml(std::size_t count, bool real = false);
    // A 200 reply of `size` bytes 0xFF, announced by Content-Length or ended by the closed
    // connection.
    static Reply Filler(std::uint64_t size, bool announce);
    // A 200 reply that announces a long body and sends one byte of it every `every`.
    static Reply Drip(std::chrono::milliseconds every);
    // A 200 reply that announces `announced` bytes by Content-Length, sends the first `sent` of
    // them (0xFF) and stalls.
    static Reply Stall(std::uint64_t announced, std::size_t sent);

    explicit HostilePeer(Reply reply, service::CertChoice cert = service::CertChoice::trusted);
    ~HostilePeer();
    HostilePeer(const HostilePeer&) = delete;
    HostilePeer& operator=(const HostilePeer&) = delete;

    // "https://127.0.0.1:<port>" followed by the path.
    std::string Url(const std::string& path = {}) const;
    // The CA that signs the peer's certificates (its trusted one is accepted with it).
    std::string CaFile() const;

private:
    struct Tls;
    void Serve();
    void Answer(int client);
    // Sends the bytes; false when the client is gone or the peer stops.
    bool Send(void* ssl, const std::string& bytes);
    // Waits the pause; false when the peer stops meanwhile.
    bool Pause(std::chrono::milliseconds pause);
    // Waits until the peer stops.
    void WaitForStop();

    Reply reply_;
    std::filesystem::path dir_;
    std::unique_ptr<Tls> tls_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> client_{-1};
    std::mutex lock_;
    std::condition_variable wake_;
    std::thread thread_;
};

}  // namespace lumivale::test
