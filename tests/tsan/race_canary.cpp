// A program with one deliberate data race, run under the thread checker with the tree's list of
// prebuilt libraries whose reports are dropped. It first loads what the suites load (Qt's GUI on
// the X server, its platform plugin with the desktop libraries, and an OpenGL context of the GL
// driver), then writes one counter from two threads of its own, as the tree's threads are. The
// race lies between this program's own frames, on memory it owns, so the checker must report it
// whatever the list drops: the test passes only on that report.
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <cstdio>
#include <thread>

namespace {

// Written by two threads without a lock: the race the checker must see.
int canaryCounter = 0;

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
    std::thread first([] { CanaryWriter(100000); });
    std::thread second([] { CanaryWriter(100000); });
    first.join();
    second.join();
    std::printf("race canary: counter %d\n", canaryCounter);
    return 0;
}
