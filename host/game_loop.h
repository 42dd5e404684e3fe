#pragma once
// The user-interface thread's loop: it drains the thread's event queue and, whenever the queue
// is empty, asks its frame driver whether rendering is paused; paused (or without a driver) it
// sleeps until the next event arrives, running it lets the driver draw one frame on the 16 ms
// schedule of the render centre. Quit ends Run with a code after the events already being handled.
// User-interface thread only; nothing here throws (a driver's exception ends the program).
#include <cstdint>
#include <functional>

namespace Engine::Graphics::Render {
class RenderCenter;
}

namespace Client {

// The frame driver: tells whether rendering is paused and draws one frame.
class IGameHandler {
public:
    virtual ~IGameHandler() = default;
    virtual bool IsPaused() = 0;
    virtual void Tick() = 0;
};

// The user-interface thread's event and frame loop; that thread only.
class CGameLoop {
public:
    // The line logged when Run ends (each program has its own).
    explicit CGameLoop(
        const wchar_t* quitLine = L"CGameLoop, Run, WM_QUIT received. Run() stopped.")
        : quitLine_(quitLine) {}

    void SetHandler(IGameHandler* handler) { handler_ = handler; }
    IGameHandler* GetHandler() const { return handler_; }

    // Runs until Quit; returns its code.
    int Run();
    // One turn of Run: drains the queue, then waits (paused or no driver) or draws one frame.
    // False once Quit was called.
    bool RunOnce();
    // Ends Run with the code once the events being handled are done (the loop's quit message).
    void Quit(int code);
    bool IsQuitting() const { return quit_; }

private:
    const wchar_t* quitLine_;
    IGameHandler* handler_ = nullptr;
    bool quit_ = false;
    int code_ = 0;
};

// The frame driver's pacing: the render centre moves its next-frame tick on by 16 ms and gives
// the wait; a positive wait is slept, then one frame is drawn; a late frame is drawn at once and
// the schedule restarts from now (missed frames are not made up).
using FrameSleep = std::function<void(std::int32_t ms)>;
void PaceFrame(Engine::Graphics::Render::RenderCenter& center, const FrameSleep& sleep,
               const std::function<void()>& draw);

}  // namespace Client
