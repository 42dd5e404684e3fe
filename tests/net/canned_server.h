#pragma once
// A plain-HTTP test peer on 127.0.0.1 that answers every connection with one fixed byte string
// and keeps the raw bytes of the last request, so tests can see exactly what went over the wire
// and feed replies that a well-behaved server never sends. One accept thread; the recorded
// request is guarded by a mutex. Set-up failures throw std::runtime_error.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/http_request_reader.h"

namespace lumivale::test {

class CannedServer {
public:
    // The first `head` bytes go at once, the rest one byte at a time with `pause` before each.
    explicit CannedServer(std::string reply, std::size_t head = std::string::npos,
                          std::chrono::milliseconds pause = {})
        : reply_(std::move(reply)), head_(head), pause_(pause) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (listener_ < 0 || ::bind(listener_, Cast(&address), length) != 0 ||
            ::listen(listener_, 8) != 0 || ::getsockname(listener_, Cast(&address), &length) != 0) {
            throw std::runtime_error("canned server: cannot listen");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }

    CannedServer(const CannedServer&) = delete;
    CannedServer& operator=(const CannedServer&) = delete;

    ~CannedServer() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }

    std::wstring Url(const std::wstring& path) const {
        return L"http://127.0.0.1:" + std::to_wstring(port_) + path;
    }

    std::string LastRequest() const {
        std::lock_guard<std::mutex> guard(lock_);
        return last_request_;
    }

private:
    static sockaddr* Cast(sockaddr_in* address) { return reinterpret_cast<sockaddr*>(address); }

    void Serve() {
        while (!stopping_) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                continue;
            }
            std::string request = ReadHttpRequest([client](char* buffer, std::size_t size) {
                return ::recv(client, buffer, size, 0);
            });
            {
                std::lock_guard<std::mutex> guard(lock_);
                last_request_ = std::move(request);
            }
            Send(client, reply_.substr(0, head_));
            for (std::size_t i = head_; i < reply_.size() && !stopping_; ++i) {
                std::unique_lock<std::mutex> guard(lock_);
                if (wake_.wait_for(guard, pause_, [this] { return stopping_.load(); })) {
                    break;
                }
                guard.unlock();
                Send(client, reply_.substr(i, 1));
            }
            ::shutdown(client, SHUT_WR);
            ::close(client);
        }
    }

    static void Send(int client, const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n =
                ::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                return;
            }
            sent += static_cast<std::size_t>(n);
        }
    }

    std::string reply_;
    std::size_t head_;
    std::chrono::milliseconds pause_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::string last_request_;
    std::thread thread_;
};

}  // namespace lumivale::test
