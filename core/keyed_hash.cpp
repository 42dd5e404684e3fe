#include "core/keyed_hash.h"

#include <chrono>
#include <random>

namespace core {

namespace {

SipKey DrawKey() noexcept {
    // std::random_device reads the kernel's random source (getrandom); should it fail, the
    // address of this function and the clock still differ between runs.
    try {
        std::random_device source;
        const auto half = [&] { return (std::uint64_t{source()} << 32) | std::uint64_t{source()}; };
        SipKey key;
        key.k0 = half();
        key.k1 = half();
        return key;
    } catch (...) {
        const auto clock =
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        return SipKey{clock, reinterpret_cast<std::uintptr_t>(&DrawKey)};
    }
}

}  // namespace

const SipKey& process_hash_key() noexcept {
    static const SipKey key = DrawKey();
    return key;
}

}  // namespace core
