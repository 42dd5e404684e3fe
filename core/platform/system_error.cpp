// The system's error texts: errno values through strerror_r.
#include <array>
#include <cstring>

#include "core/exceptions.h"

namespace core {

std::string system_error_text(std::uint32_t code) {
    const std::uint32_t facility = (code >> 16) & 0x1FFFU;
    const std::uint32_t id = facility == 8 ? (code & 0xFFFFU) : code;
    if (id < 4096) {  // 0 included: the system has a text for success as well
        std::array<char, 256> buffer{};
        const char* text = strerror_r(static_cast<int>(id), buffer.data(), buffer.size());
        if (text != nullptr && std::strncmp(text, "Unknown error", 13) != 0) {
            std::string result(text);
            if (!result.empty() && result.back() == '\n') {
                result.pop_back();
                if (!result.empty() && result.back() == '\r') {
                    result.pop_back();
                }
            }
            return result;
        }
    }
    return hex_code(id);
}

}  // namespace core
