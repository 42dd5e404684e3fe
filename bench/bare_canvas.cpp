/*
 * Measures the floor from both ends of a pipe. In the child, RunBareCanvas repaints the clearing
 * widget for a set time and prints four numbers on one line; in the parent, BareCanvasProcess
 * starts the same executable and Finish parses that line. The printf and the sscanf must keep the
 * same order, and other standard output ahead of the line would break the parse.
 */
#include "bench/bare_canvas.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QSurfaceFormat>
#include <algorithm>
#include <cstdio>

#include "bench/process_figures.h"

namespace lumivale::bench {

namespace {

class BareCanvas : public QOpenGLWidget {
protected:
    void paintGL() override {
        auto* gl = context()->functions();
        gl->glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }
};

}  // namespace

int RunBareCanvas(QSize size, int ms) {
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setVersion(3, 3);
    BareCanvas canvas;
    canvas.setFormat(format);
    canvas.setGeometry(0, 0, size.width(), size.height());
    canvas.show();
    QElapsedTimer timer;
    timer.start();
    double rss = 0;
    // Counted from the first frame on: the start-up is not the floor's drawing.
    canvas.repaint();
    QCoreApplication::processEvents();
    const double cpuStart = ProcessorSeconds();
    long long frames = 0;
    while (timer.elapsed() < ms) {
        canvas.repaint();
        ++frames;
        QCoreApplication::processEvents();
        // Read once a frame, so the peak is the highest of these readings.
        rss = std::max(rss, ResidentMegabytes());
    }
    const double softwareGl = SoftwareGlMegabytes();
    std::printf("%.2f %.2f %lld %.6f\n", rss, softwareGl, frames, ProcessorSeconds() - cpuStart);
    return 0;
}

BareCanvasProcess::BareCanvasProcess(int ms) {
    process_.start(QCoreApplication::applicationFilePath(),
                   {QString::fromLatin1(BareCanvasOption), QString::number(ms)});
}

std::pair<double, double> BareCanvasProcess::Finish() {
    // Blocks the calling thread until the child ends, two minutes at most.
    process_.waitForFinished(120000);
    double rss = 0;
    double softwareGl = 0;
    // Output "50.00 20.00 300 1.500000" returns {50, 20} and makes CpuMsPerFrame 1.5 * 1000 / 300
    // = 5; empty output returns zeros.
    if (std::sscanf(process_.readAllStandardOutput().constData(), "%lf %lf %lld %lf", &rss,
                    &softwareGl, &frames_, &cpu_) != 4) {
        return {0, 0};
    }
    return {rss, softwareGl};
}

}  // namespace lumivale::bench
