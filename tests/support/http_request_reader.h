#pragma once
// Test support: reads one HTTP request off a connection, for the test peers that speak HTTP by
// hand (plain sockets or TLS). Header-only and stateless.
#include <cstddef>
#include <cstdlib>
#include <string>

namespace lumivale::test {

// The request's head and as much body as its Content-Length announces, read with `read(buffer,
// size)` (the bytes read; 0 or less when the connection ends); what arrived when it ended early.
template <class Read>
std::string ReadHttpRequest(Read&& read) {
    std::string data;
    char buffer[4096];
    std::size_t wanted = std::string::npos;
    while (wanted == std::string::npos || data.size() < wanted) {
        const auto n = read(buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        data.append(buffer, static_cast<std::size_t>(n));
        const std::size_t head_end = data.find("\r\n\r\n");
        if (wanted == std::string::npos && head_end != std::string::npos) {
            std::size_t body = 0;
            const std::size_t field = data.find("\r\nContent-Length: ");
            if (field != std::string::npos && field < head_end) {
                body = std::strtoul(data.c_str() + field + 18, nullptr, 10);
            }
            wanted = head_end + 4 + body;
        }
    }
    return data;
}

}  // namespace lumivale::test
