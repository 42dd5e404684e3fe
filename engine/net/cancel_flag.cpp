#include "engine/net/cancel_flag.h"

#include <sys/socket.h>

#include <utility>

namespace Engine::Net {

namespace {

thread_local std::shared_ptr<CancelFlag> current_flag;

}  // namespace

void CancelFlag::Cancel() {
    std::lock_guard<std::mutex> guard(lock_);
    cancelled_.store(true, std::memory_order_release);
    for (const int socket : sockets_) {
        // Wakes a transfer that waits on the socket; the socket stays open until its owner
        // closes it, so the number cannot be reused meanwhile.
        ::shutdown(socket, SHUT_RDWR);
    }
}

void CancelFlag::AddSocket(int socket) {
    std::lock_guard<std::mutex> guard(lock_);
    sockets_.insert(socket);
    if (IsCancelled()) {
        ::shutdown(socket, SHUT_RDWR);
    }
}

void CancelFlag::RemoveSocket(int socket) {
    std::lock_guard<std::mutex> guard(lock_);
    sockets_.erase(socket);
}

std::shared_ptr<CancelFlag> CancelFlag::Current() {
    return current_flag;
}

CancelScope::CancelScope(std::shared_ptr<CancelFlag> flag) : previous_(std::move(current_flag)) {
    current_flag = std::move(flag);
}

CancelScope::~CancelScope() {
    current_flag = std::move(previous_);
}

}  // namespace Engine::Net
