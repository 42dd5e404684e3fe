#pragma once
// The common interface of the client's controls: create, destroy, the window and client
// rectangles, placing, enabling and showing. Implementations own a widget or stand for one.
// User-interface thread only; no operation throws.
#include <cstdint>
#include <functional>

#include "client/controls/rect.h"

namespace Client {

// Milliseconds of a monotonic clock, as the fades and animations count them; tests inject one.
using TickSource = std::function<std::uint32_t()>;
TickSource SystemTicks();

class UIControlImpl {
public:
    virtual ~UIControlImpl() = default;
    virtual bool Create() = 0;
    // Ends the control; the object must not be used afterwards.
    virtual void Destroy() = 0;
    // In screen coordinates.
    virtual Rect GetWindowRect() const = 0;
    // Always starts at (0, 0).
    virtual Rect GetClientRect() const = 0;
    // Moves and sizes the control and shows it; an empty rectangle only moves it.
    virtual void SetRect(const Rect& rect) = 0;
    virtual void Enable(bool enable) = 0;
    virtual bool IsEnabled() const = 0;
    virtual void Show(bool show) = 0;
    virtual bool IsVisible() const = 0;
};

}  // namespace Client
