/*
 * Narrows the steady clock's milliseconds to 32 bits, so the count wraps to 0 about every 49.7
 * days.
 */
#include "engine/graphics/clock.h"

#include <chrono>

namespace Engine::Graphics::Render {

std::uint32_t SystemClock::TickCount() const {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

}  // namespace Engine::Graphics::Render
