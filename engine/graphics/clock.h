#pragma once
// The millisecond tick count that paces frames, times the pan and zoom and the slideshow's
// display time. SystemClock reads the monotonic clock; ManualClock is set by hand so that fades,
// timers and late frames are tested without sleeping. Both may be read from any thread; the tick
// count is 32 bits and wraps, so callers compare ticks by unsigned difference.
#include <atomic>
#include <cstdint>

namespace Engine::Graphics::Render {

// The source of the 32-bit millisecond tick count; any thread.
class IClock {
public:
    virtual ~IClock() = default;
    virtual std::uint32_t TickCount() const = 0;
};

// Ticks from the monotonic clock.
class SystemClock : public IClock {
public:
    std::uint32_t TickCount() const override;
};

// Ticks set by hand (tests); atomic, any thread.
class ManualClock : public IClock {
public:
    explicit ManualClock(std::uint32_t start = 0) : now_(start) {}
    std::uint32_t TickCount() const override { return now_.load(std::memory_order_acquire); }
    void Set(std::uint32_t tick) { now_.store(tick, std::memory_order_release); }
    void Advance(std::uint32_t ms) { now_.fetch_add(ms, std::memory_order_acq_rel); }

private:
    std::atomic<std::uint32_t> now_;
};

}  // namespace Engine::Graphics::Render
