// A program with one deliberate data race, run under the thread checker with the tree's list of
// prebuilt libraries whose reports are dropped. It first loads what the suites load (Qt's GUI on
// the X server, its platform plugin with the desktop libraries, and an OpenGL context of the GL
// driver), then writes one counter from a thread of its own and from a timer callback on the
// interface thread, under Qt's event dispatch as every slot and event handler of the programs
// runs. The race lies between this program's own frames, on memory it owns, so the checker must
// report it whatever the list drops, Qt's frames below the callback included: the test passes
// only on that report.
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

// Written by both threads without a lock: the race the checker must see.
int canaryCounter = 0;

// Signals between the two writers. Relaxed only: they order nothing for the checker, so the
// writes stay unordered as a forgotten lock would leave them.
std::atomic<bool> threadWrote{false};
std::atomic<bool> timerWrote{false};

__attribute__((noinline)) void CanaryWriter(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        canaryCounter = canaryCounter + 1;
    }
}

// Makes an OpenGL context current and draws nothing, so the GL driver is loaded and running.
bool LoadTheGlDriver() {
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface)) {
        return false;
    }
    context.functions()->glClear(GL_COLOR_BUFFER_BIT);
    context.functions()->glFinish();
    context.doneCurrent();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "xcb", 0);
    QGuiApplication app(argc, argv);
    if (!LoadTheGlDriver()) {
        std::fprintf(stderr, "race canary: no OpenGL context on this display\n");
        return 2;
    }
    // The thread writes, then keeps running until the timer's callback has written too, so both
    // writes happen while the other writer lives.
    std::thread writer([] {
        CanaryWriter(100000);
        threadWrote.store(true, std::memory_order_relaxed);
        while (!timerWrote.load(std::memory_order_relaxed)) {
            std::this_thread::yield();
        }
    });
    // A timer with an interval, not a posted call: its timeout comes from the event loop's timer
    // dispatch, as the programs' timers, paints and input do.
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, &app, [&app] {
        if (!threadWrote.load(std::memory_order_relaxed)) {
            return;
        }
        CanaryWriter(100000);
        timerWrote.store(true, std::memory_order_relaxed);
        app.quit();
    });
    timer.start();
    app.exec();
    writer.join();
    std::printf("race canary: counter %d\n", canaryCounter);
    return 0;
}
