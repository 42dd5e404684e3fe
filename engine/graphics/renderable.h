#pragma once
// The two interfaces of everything the scene manager calls each frame. An IRenderable is drawn
// once per frame on the rendering thread while the scene manager holds its lock; its name is the
// key it is registered under ("Scene", "Slide", a picture's path, a label's text). An
// IFrameListener hears the beginning and end of each frame. Neither reports errors: a renderable
// that cannot draw draws nothing. A renderable that says it is still draws the same picture on
// every frame until it is replaced or the scene manager is told of a change (Invalidate), so a
// host may stop drawing frames meanwhile.
#include <string>

namespace Engine::Graphics::Render {

// Drawn once per frame on the rendering thread; named by its registration key.
class IRenderable {
public:
    virtual ~IRenderable() = default;
    virtual std::wstring GetName() const = 0;
    // Draws with the current renderer; called once per frame on the rendering thread.
    virtual void Render() = 0;
    // The view changed size (or the renderer was replaced): drop what depends on it; the next
    // Render rebuilds it.
    virtual void OnDeviceReset() = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual bool IsVisible() const = 0;
    // Opacity 0..255 (255 opaque).
    virtual void SetAlpha(int alpha) = 0;
    virtual int GetAlpha() const = 0;
    // True once the next frame would draw what the last one drew (nothing moving, nothing left
    // to load or upload); a renderable that animates keeps the default.
    virtual bool IsStill() const { return false; }
};

// Hears each frame's beginning and end on the rendering thread.
class IFrameListener {
public:
    virtual ~IFrameListener() = default;
    virtual void OnFrameBegin() = 0;
    virtual void OnFrameEnd() = 0;
    // Declared for the host's canvas view; nothing sends it.
    virtual void OnReset() = 0;
};

}  // namespace Engine::Graphics::Render
