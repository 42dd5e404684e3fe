#pragma once
// The main window's remembered state: its placement (the 44-byte record kept as
// "WindowPlacement": length, flags, show command, minimised and maximised positions, and the
// restored window's rectangle), the hide-when-minimised flag and the full-screen flag, kept in the
// program key of the settings store; and the saved application state that carries it on the
// model's stack. Reading falls back to the defaults (50, 20)-(800, 600) restored; writing
// reports false when the key cannot be opened. User-interface thread; nothing here throws.
#include <array>
#include <cstdint>

class QWidget;

namespace Logic {
class AppRegistry;
}

namespace Client {

// Show commands of a placement.
inline constexpr std::uint32_t ShowNormal = 1;
inline constexpr std::uint32_t ShowMinimized = 2;
inline constexpr std::uint32_t ShowMaximized = 3;
inline constexpr std::uint32_t ShowRestore = 9;

// The 44-byte stored placement: flags, show command, positions, restored rectangle.
struct WindowPlacement {
    static constexpr std::size_t Size = 44;
    std::uint32_t Length = Size;
    std::uint32_t Flags = 0;
    std::uint32_t ShowCommand = 0;
    std::int32_t MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;

    bool IsRectEmpty() const { return Right <= Left || Bottom <= Top; }
    // The stored form: eleven 32-bit little-endian fields in the order above.
    std::array<std::uint8_t, Size> ToBytes() const;
    static WindowPlacement FromBytes(const std::array<std::uint8_t, Size>& bytes);
    bool operator==(const WindowPlacement&) const = default;
};

// What is remembered of the main window: placement and the two flags.
struct WindowState {
    WindowPlacement Placement{0};
    bool HideWhenMinimized = false;
    bool Fullscreen = false;
};

// A saved application state on the model's stack.
class ApplicationState {
public:
    virtual ~ApplicationState() = default;
    WindowState State;
};

// The defaults: length 44, restored, (50, 20)-(800, 600).
WindowPlacement DefaultPlacement();
// Fills a zeroed record from the program key (creating the key when it is missing).
void ReadWindowState(Logic::AppRegistry& registry, WindowState& state);
// Writes the three values; false when the program key cannot be opened.
bool WriteWindowState(Logic::AppRegistry& registry, const WindowState& state);
// The window's current placement (its restored geometry and show command), both flags false.
WindowState GetWindowState(const QWidget& window);
// Puts the window at the placement's restored geometry and applies its show command.
void SetWindowPlacement(QWidget& window, const WindowPlacement& placement);
// True when the window's client area is exactly the size of its screen.
bool IsWindowFullscreenSize(const QWidget& window);

}  // namespace Client
