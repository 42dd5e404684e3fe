// The client's footprint, with the whole client in this process against the local service (a
// process of its own, with its demo account): resident memory and frame rate while the slideshow
// plays in a 1920 x 1080 window, and the processor time and frames while the window is hidden in
// the notification area (rendering paused). Run under a virtual X server with a 1920x1080 screen,
// e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build-rel/bench/bench_client
// LUMIVALE_BENCH_IDLE_SECONDS sets the hidden window's measuring time (default 60).
// Goals: hidden, no frame and at most 0.5 % of one core; playing, at most 150 MB resident. The
// floor, measured first in the same process: a bare 1920 x 1080 OpenGL widget that only clears.
// rss_without_software_gl_mb leaves out the virtual server's software OpenGL (libLLVM, swrast),
// which a hardware driver does not load.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QProcess>
#include <QSurfaceFormat>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "client/canvas_view.h"
#include "client/common/canvas_surface.h"
#include "client/common/game_loop.h"
#include "client/main_frame.h"
#include "client/model.h"
#include "client/user_idle.h"
#include "client/window_state.h"
#include "core/log/logger.h"
#include "engine/graphics/render_center.h"
#include "engine/graphics/renderer.h"
#include "logic/app_registry.h"
#include "logic/config_file.h"
#include "logic/jobs/controller.h"
#include "logic/jobs/io_req_scheduler.h"
#include "logic/registry_names.h"
#include "logic/slideshow/slideshow_context.h"
#include "logic/user.h"

namespace {

namespace fs = std::filesystem;

fs::path Root() {
    static const fs::path root = [] {
        const fs::path folder =
            fs::temp_directory_path() / ("lv-bench-client-" + std::to_string(::getpid()));
        fs::create_directories(folder / "run");
        fs::permissions(folder / "run", fs::perms::owner_all);
        ::setenv("HOME", folder.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
        return folder;
    }();
    return root;
}

double ResidentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// Resident memory of the software OpenGL of the virtual X server (Mesa's llvmpipe: libLLVM and
// the swrast driver), which a hardware driver does not load.
double SoftwareGlMegabytes() {
    std::ifstream maps("/proc/self/smaps");
    std::string line;
    bool software = false;
    long kb = 0;
    while (std::getline(maps, line)) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
            line.find(':') > line.find(' ')) {
            software = line.find("libLLVM") != std::string::npos ||
                       line.find("swrast_dri") != std::string::npos;
        } else if (software && line.rfind("Rss:", 0) == 0) {
            kb += std::stol(line.substr(4));
        }
    }
    return static_cast<double>(kb) / 1024.0;
}

double ProcessorSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The process's one application object, made on first use (after the private home is set).
QApplication& Application() {
    Root();
    static int argc = 1;
    static char name[] = "bench_client";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);  // lives until the process ends
    return *app;
}

// The floor: a bare 1920 x 1080 OpenGL widget of the same kind that only clears each frame.
class BareCanvas : public QOpenGLWidget {
protected:
    void paintGL() override {
        auto* gl = context()->functions();
        gl->glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }
};

// The running client: service, main window signed in to the demo account, game loop.
struct RunningClient {
    RunningClient() {
        Root();
        if (std::getenv("LUMIVALE_BENCH_DEBUG") != nullptr) {
            core::log::logger::instance()->formatters = core::log::program_line_format(L"bench [");
            core::log::attach_debug_output();
        }
        Application();
        // The service runs as a process of its own, so its memory is not counted here.
        service.start(
            QStringLiteral(LUMIVALE_SERVICE_BIN),
            {QStringLiteral("--data"), QString::fromStdString((Root() / "service").string()),
             QStringLiteral("--seed-demo")});
        QString exports;
        QElapsedTimer started;
        started.start();
        while (!exports.startsWith(QStringLiteral("export ")) && started.elapsed() < 60000) {
            service.waitForReadyRead(100);
            while (service.canReadLine() && !exports.startsWith(QStringLiteral("export "))) {
                exports = QString::fromUtf8(service.readLine()).trimmed();
            }
        }
        for (const QString& assignment : exports.split(QLatin1Char(' ')).mid(1)) {
            const auto eq = assignment.indexOf(QLatin1Char('='));
            ::setenv(assignment.left(eq).toUtf8().constData(),
                     assignment.mid(eq + 1).toUtf8().constData(), 1);
        }

        const std::wstring demo = L"demo@lumivale.test";
        Logic::ConfigSection(std::make_shared<Logic::User>(demo, L"demo")).Save();
        auto registry = Logic::AppRegistry::instance();
        registry->CreateKey(Logic::Registry::ProgramKey);
        registry->SetRecentUser(demo);
        registry->SaveRecentUser();
        Logic::InstallSlideshow();
        Client::InputActivity::Install();

        // A tray host is assumed, so closing hides the window as it does on a desktop with one.
        frame = std::make_unique<Client::MainFrame>(loop, true);
        Client::WindowState state{Client::DefaultPlacement(), false, false};
        state.Placement.Left = 0;
        state.Placement.Top = 0;
        state.Placement.Right = 1920;
        state.Placement.Bottom = 1080;
        frame->setMinimumSize(0, 0);
        frame->CreateWindowFromState(state);
        frame->show();
        frame->activateWindow();
        QMetaObject::invokeMethod(
            frame.get(), [this] { frame->OnDeferredInit(); }, Qt::QueuedConnection);
        // Until the slideshow draws.
        QElapsedTimer timer;
        timer.start();
        while (frame->GetCanvas()->Surface()->FramesDrawn() < 60 && timer.elapsed() < 60000) {
            loop.RunOnce();
        }
    }

    // Runs the loop for the given time; a timer wakes a paused loop at the end.
    void Run(int ms) {
        QElapsedTimer timer;
        timer.start();
        QTimer wake;
        wake.setSingleShot(true);
        wake.start(ms);
        while (timer.elapsed() < ms) {
            loop.RunOnce();
        }
    }

    long long Frames() const { return frame->GetCanvas()->Surface()->FramesDrawn(); }

    QProcess service;
    Client::CGameLoop loop;
    std::unique_ptr<Client::MainFrame> frame;
};

std::unique_ptr<RunningClient>& Holder() {
    static std::unique_ptr<RunningClient> client;
    return client;
}

RunningClient& TheClient() {
    if (!Holder()) {
        Holder() = std::make_unique<RunningClient>();
    }
    return *Holder();
}

// Run first, before any part of the client exists in the process.
void BM_BareCanvas1080p(benchmark::State& state) {
    Application();
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setVersion(3, 3);
    BareCanvas canvas;
    canvas.setFormat(format);
    canvas.setGeometry(0, 0, 1920, 1080);
    canvas.show();
    double rss = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        int frames = 0;
        while (timer.elapsed() < 5000) {
            canvas.repaint();
            QCoreApplication::processEvents();
            ++frames;
        }
        rss = std::max(rss, ResidentMegabytes());
        state.SetIterationTime(static_cast<double>(timer.elapsed()) / 1000.0);
        state.counters["fps"] = frames / 5.0;
    }
    state.counters["rss_mb"] = rss;
    state.counters["rss_without_software_gl_mb"] = rss - SoftwareGlMegabytes();
}
BENCHMARK(BM_BareCanvas1080p)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void BM_Playing1080p(benchmark::State& state) {
    RunningClient& client = TheClient();
    if (!client.frame->isVisible()) {
        client.frame->GetController()->ApplicationRestoreWindow();
    }
    client.Run(1000);
    double rss = 0;
    double softwareGl = 0;
    long long frames = 0;
    double seconds = 0;
    for (auto _ : state) {
        const long long before = client.Frames();
        QElapsedTimer timer;
        timer.start();
        client.Run(5000);
        frames += client.Frames() - before;
        seconds += static_cast<double>(timer.elapsed()) / 1000.0;
        rss = std::max(rss, ResidentMegabytes());
        softwareGl = std::max(softwareGl, SoftwareGlMegabytes());
        state.SetIterationTime(static_cast<double>(timer.elapsed()) / 1000.0);
    }
    state.counters["rss_mb"] = rss;
    state.counters["rss_without_software_gl_mb"] = rss - softwareGl;
    state.counters["fps"] = seconds > 0 ? static_cast<double>(frames) / seconds : 0;
    state.counters["width"] = client.frame->GetCanvas()->width();
    state.counters["height"] = client.frame->GetCanvas()->height();
}
BENCHMARK(BM_Playing1080p)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void BM_HiddenPaused(benchmark::State& state) {
    RunningClient& client = TheClient();
    const char* env = std::getenv("LUMIVALE_BENCH_IDLE_SECONDS");
    const int seconds = env != nullptr ? std::max(1, std::atoi(env)) : 60;
    double percent = 0;
    long long frames = 0;
    for (auto _ : state) {
        client.frame->close();  // hides into the notification area and pauses rendering
        client.Run(500);
        const long long before = client.Frames();
        const double cpu = ProcessorSeconds();
        QElapsedTimer timer;
        timer.start();
        client.Run(seconds * 1000);
        const double wall = static_cast<double>(timer.elapsed()) / 1000.0;
        percent = (ProcessorSeconds() - cpu) / wall * 100.0;
        frames = client.Frames() - before;
        state.SetIterationTime(wall);
        client.frame->GetController()->ApplicationRestoreWindow();
        client.Run(500);
    }
    state.counters["cpu_percent_of_core"] = percent;
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["rss_mb"] = ResidentMegabytes();
}
BENCHMARK(BM_HiddenPaused)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (Holder()) {
        Logic::ShutdownJobThreads();
        Holder()->frame.reset();
        Holder().reset();
    }
    return 0;
}
