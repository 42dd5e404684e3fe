#pragma once
// The one bound of the tests' waits for an event: long enough that only a hang reaches it, on a
// loaded machine under a sanitizer too. A wait ends as soon as its event comes; none judges speed.
// WaitUntil waits for a state that nothing signals (a row another thread writes), by looking again
// every few milliseconds.
#include <chrono>
#include <thread>

namespace lumivale::test {

inline constexpr int kHangGuardMs = 120000;

// True once the condition holds; false only when the hang guard passed first.
template <class Condition>
bool WaitUntil(Condition condition) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangGuardMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > guard) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace lumivale::test
