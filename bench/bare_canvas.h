#pragma once
// The playing client's floor: a bare QOpenGLWidget of the client's size that only clears each
// frame. RunBareCanvas is the whole of a floor process (this bench program started again with
// BareCanvasOption MS, so it uses the private home of the process that started it); it needs the
// application object and prints its peak resident memory, that of the software OpenGL, its frames
// and its processor seconds from its first frame on. BareCanvasProcess starts one beside the
// client and reads those figures. Interface thread only; a floor that failed reads as 0.
#include <QProcess>
#include <QSize>
#include <utility>

namespace lumivale::bench {

inline constexpr char BareCanvasOption[] = "--bare-canvas-ms";

int RunBareCanvas(QSize size, int ms);

class BareCanvasProcess {
public:
    explicit BareCanvasProcess(int ms);
    // Its peak resident memory and that of its software OpenGL (MB); 0 when it failed.
    std::pair<double, double> Finish();
    // Its processor time per frame drawn (ms), from its whole run; 0 before Finish.
    double CpuMsPerFrame() const {
        return frames_ > 0 ? cpu_ * 1000.0 / static_cast<double>(frames_) : 0;
    }

private:
    QProcess process_;
    long long frames_ = 0;
    double cpu_ = 0;
};

}  // namespace lumivale::bench
