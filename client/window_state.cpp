/*
 * Turns a window's geometry into a fixed 44-byte record and back, and moves that record and two
 * flags through the settings store. GetWindowState yields a state that WriteWindowState can store,
 * and ReadWindowState fills one whose placement SetWindowPlacement can apply. Right and Bottom lie
 * just past the rectangle throughout, so the width is Right minus Left.
 */
#include "client/window_state.h"

#include <QScreen>
#include <QWidget>

#include "logic/store/app_registry.h"
#include "logic/store/registry_names.h"

namespace Client {
namespace {

// Shifts the value instead of copying memory, so the low byte comes first on every machine: 800 is
// 0x320 and is stored as 20 03 00 00. The offset must be no more than 40, as nothing here checks
// it.
void Put(std::array<std::uint8_t, WindowPlacement::Size>& bytes, std::size_t at,
         std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::uint32_t Get(const std::array<std::uint8_t, WindowPlacement::Size>& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
    }
    return value;
}

// A value that cannot be read leaves the flag as the caller set it. A stored 1 means true, and
// other numbers mean false.
void ReadFlag(const Logic::RegistryKey& key, const wchar_t* name, bool& flag) {
    std::uint32_t value = 0;
    if (Logic::AppRegistry::ReadNumber(key, name, value)) {
        flag = value == 1;
    }
}

}  // namespace

std::array<std::uint8_t, WindowPlacement::Size> WindowPlacement::ToBytes() const {
    std::array<std::uint8_t, Size> bytes{};
    // The order is the stored format: field i goes to byte 4 * i, so Left, at index 7, starts at
    // byte 28, where FromBytes looks for it. Negative coordinates survive the casts both ways.
    const std::uint32_t fields[] = {Length,
                                    Flags,
                                    ShowCommand,
                                    static_cast<std::uint32_t>(MinX),
                                    static_cast<std::uint32_t>(MinY),
                                    static_cast<std::uint32_t>(MaxX),
                                    static_cast<std::uint32_t>(MaxY),
                                    static_cast<std::uint32_t>(Left),
                                    static_cast<std::uint32_t>(Top),
                                    static_cast<std::uint32_t>(Right),
                                    static_cast<std::uint32_t>(Bottom)};
    for (std::size_t i = 0; i < 11; ++i) {
        Put(bytes, i * 4, fields[i]);
    }
    return bytes;
}

WindowPlacement WindowPlacement::FromBytes(const std::array<std::uint8_t, Size>& bytes) {
    WindowPlacement p;
    p.Length = Get(bytes, 0);
    p.Flags = Get(bytes, 4);
    p.ShowCommand = Get(bytes, 8);
    p.MinX = static_cast<std::int32_t>(Get(bytes, 12));
    p.MinY = static_cast<std::int32_t>(Get(bytes, 16));
    p.MaxX = static_cast<std::int32_t>(Get(bytes, 20));
    p.MaxY = static_cast<std::int32_t>(Get(bytes, 24));
    p.Left = static_cast<std::int32_t>(Get(bytes, 28));
    p.Top = static_cast<std::int32_t>(Get(bytes, 32));
    p.Right = static_cast<std::int32_t>(Get(bytes, 36));
    p.Bottom = static_cast<std::int32_t>(Get(bytes, 40));
    return p;
}

WindowPlacement DefaultPlacement() {
    WindowPlacement p;
    p.ShowCommand = ShowRestore;
    p.Left = 50;
    p.Top = 20;
    p.Right = 800;
    p.Bottom = 600;
    return p;
}

void ReadWindowState(Logic::AppRegistry& registry, WindowState& state) {
    auto key = registry.OpenKey(Logic::Registry::ProgramKey);
    if (!key && registry.CreateKey(Logic::Registry::ProgramKey)) {
        key = registry.OpenKey(Logic::Registry::ProgramKey);
    }
    if (!key) {
        // Without a key only the placement is set, and both flags keep what the caller passed in.
        state.Placement = DefaultPlacement();
        return;
    }
    Logic::AppRegistry::WindowPlacement bytes{};
    const bool read = Logic::AppRegistry::ReadWindowPlacement(*key, bytes);
    state.Placement = WindowPlacement::FromBytes(bytes);
    // Only the length, show command and rectangle are replaced; Flags and the minimised and
    // maximised positions stay as decoded. A record with Left 50 and Right 50 counts as empty.
    if (!read || state.Placement.IsRectEmpty()) {
        const WindowPlacement defaults = DefaultPlacement();
        state.Placement.Length = defaults.Length;
        state.Placement.ShowCommand = defaults.ShowCommand;
        state.Placement.Left = defaults.Left;
        state.Placement.Top = defaults.Top;
        state.Placement.Right = defaults.Right;
        state.Placement.Bottom = defaults.Bottom;
    }
    ReadFlag(*key, Logic::Registry::HideWhenMinimizedValue, state.HideWhenMinimized);
    ReadFlag(*key, Logic::Registry::FullscreenValue, state.Fullscreen);
}

bool WriteWindowState(Logic::AppRegistry& registry, const WindowState& state) {
    const auto key = registry.OpenKey(Logic::Registry::ProgramKey);
    if (!key) {
        return false;
    }
    Logic::AppRegistry::WriteWindowPlacement(state.Placement.ToBytes(), *key);
    Logic::AppRegistry::WriteNumber(state.HideWhenMinimized ? 1 : 0,
                                    Logic::Registry::HideWhenMinimizedValue, *key);
    Logic::AppRegistry::WriteNumber(state.Fullscreen ? 1 : 0, Logic::Registry::FullscreenValue,
                                    *key);
    return true;
}

WindowState GetWindowState(const QWidget& window) {
    WindowState state;
    state.Placement.Length = WindowPlacement::Size;
    // While the window is maximised, minimised or full screen, geometry() is not the rectangle to
    // return to; normalGeometry() is.
    const QRect normal = window.isMaximized() || window.isMinimized() || window.isFullScreen()
                             ? window.normalGeometry()
                             : window.geometry();
    // Minimised is tested first, so a window that is also maximised is recorded as minimised. A
    // full-screen window that is neither counts as normal.
    state.Placement.ShowCommand = window.isMinimized()   ? ShowMinimized
                                  : window.isMaximized() ? ShowMaximized
                                                         : ShowNormal;
    state.Placement.Left = normal.left();
    state.Placement.Top = normal.top();
    // QRect::right() is left + width - 1, so the edge is summed instead: 50 + 750 gives 800, not
    // 799.
    state.Placement.Right = normal.left() + normal.width();
    state.Placement.Bottom = normal.top() + normal.height();
    return state;
}

void SetWindowPlacement(QWidget& window, const WindowPlacement& placement) {
    const QRect rect(placement.Left, placement.Top, placement.Right - placement.Left,
                     placement.Bottom - placement.Top);
    // The rectangle belongs to the normal state, so the window leaves the other states first. An
    // empty rectangle leaves the geometry alone, but the show command is still applied.
    if (window.isFullScreen() || window.isMaximized() || window.isMinimized()) {
        window.showNormal();
    }
    if (!placement.IsRectEmpty()) {
        window.setGeometry(rect);
    }
    // Comes after the geometry, so that leaving the maximised state returns to that rectangle.
    // ShowNormal and ShowRestore need no further step.
    if (placement.ShowCommand == ShowMaximized) {
        window.showMaximized();
    } else if (placement.ShowCommand == ShowMinimized) {
        window.showMinimized();
    }
}

bool IsWindowFullscreenSize(const QWidget& window) {
    const QScreen* screen = window.screen();
    // Only the sizes are compared, not the position, and a window without a screen gives false.
    return screen != nullptr && window.size() == screen->size();
}

}  // namespace Client
