// The client's footprint, with the whole client in this process against the local service (a
// process of its own, with its demo account). Run under a virtual X server with a 1920x1080
// screen, e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build-rel/bench/bench_client
// Playing: the client's resident memory in a 1920 x 1080 window beside the floor, a bare
// 1920 x 1080 QOpenGLWidget that only clears, run as a child process of this program at the
// same time (so both see the same machine); own_mb is the client's share (its resident memory
// minus the floor's); goal <= 40 MB; and the processor time per frame drawn of each
// (cpu_ms_per_frame, floor_cpu_ms_per_frame, the floor's from its first frame on). Slides: the
// slideshow on a clock running 100 times faster, own memory after 20 slides and after
// LUMIVALE_BENCH_SLIDES (default 200); goal: flat (growth <= 2 MB). Hidden: the window hidden in
// the notification area (rendering paused), from one second after it hides for
// LUMIVALE_BENCH_IDLE_SECONDS (default 60): wake-ups of the interface thread per second (its
// context switches), its processor time and the process's; goals <= 2 a second and <= 0.1 % of
// one core. Paused: the slideshow paused in the shown window, once the jobs queued before (the
// pause, the start-up's listings and downloads) have ended and the scene is still, the same
// figures (paused_...) over the same time; goal <= 2 % of one core. The same figures over the
// same time with the Sign-In view open and the caret blinking in its Email box (caret_...; goal
// <= 2 %), and behind a full-screen window after the screensaver's start signal
// (saver_paused_...; goal <= 1 %); and during the "Signing in to Lumivale..." screen of the
// start-up sign-in with its busy sign, against a second service that answers each call after
// 1500 ms (signing_in_..., until it succeeded; goal <= 2 %), beside its floor (spinner_floor:
// the same busy sign turning in a bare window of Qt Widgets, no project code). A thread of the
// bench takes these figures at both ends of the window and wakes the client's loop only afterwards;
// its own processor time is left out. Figures without_software_gl leave out the software OpenGL of
// the virtual server (libLLVM, swrast), which a hardware driver does not load. The summary at the
// end gives the median and the range of the repetitions.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bare_canvas.h"
#include "bench/process_figures.h"
#include "client/canvas_view.h"
#include "client/main_frame.h"
#include "client/model.h"
#include "client/user_idle.h"
#include "client/views/login_view.h"
#include "client/window_state.h"
#include "core/log/logger.h"
#include "engine/graphics/clock.h"
#include "engine/graphics/render_center.h"
#include "engine/graphics/renderer.h"
#include "host/canvas_surface.h"
#include "host/game_loop.h"
#include "host/instance/instance_message.h"
#include "host/startup.h"
#include "interop/endpoints.h"
#include "logic/account/jobs/controller.h"
#include "logic/account/jobs/io_req.h"
#include "logic/account/jobs/io_req_manager.h"
#include "logic/account/jobs/io_req_scheduler.h"
#include "logic/events/events.h"
#include "logic/model/record_stream.h"
#include "logic/slideshow/slideshow_context.h"
#include "logic/store/app_registry.h"
#include "logic/store/config_file.h"
#include "logic/store/registry_names.h"
#include "logic/store/user.h"

namespace {

namespace fs = std::filesystem;
using namespace lumivale::bench;

constexpr int Width = 1920;
constexpr int Height = 1080;
constexpr int PlayMs = 5000;
// The busy sign's floor runs this long, about as long as a sign-in on the slow service.
constexpr int SigningInFloorMs = 12000;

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

// The figures of an idle window, read by a thread of the bench so that neither the interface
// thread nor the client's timers are woken to take them; that thread's own processor time is
// left out of the process's.
struct IdleSample {
    double cpu = 0;
    double interfaceCpu = 0;
    long long switches = 0;
    double wall = 0;

    static IdleSample Now() {
        IdleSample sample;
        sample.wall = static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count()) /
                      1e6;
        const double own = ProcessorSeconds(RUSAGE_THREAD);
        sample.interfaceCpu = InterfaceThreadSeconds();
        sample.switches = InterfaceThreadSwitches();
        sample.cpu = ProcessorSeconds() - own;
        return sample;
    }
};

// Medians and ranges of the repetitions, printed at the end.
std::map<std::string, std::vector<double>> figures;

void Record(benchmark::State& state, const std::string& name, double value) {
    state.counters[name] = value;
    figures[name].push_back(value);
}

// The process's one application object, made on first use (after the private home is set).
QApplication& Application() {
    static int argc = 1;
    static char name[] = "bench_client";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);  // lives until the process ends
    return *app;
}

// Runs 100 times faster than the system's tick count from where it was made.
class FastClock : public Engine::Graphics::Render::IClock {
public:
    std::uint32_t TickCount() const override {
        return start_ + static_cast<std::uint32_t>(timer_.elapsed() * 100);
    }

private:
    std::uint32_t start_ = Engine::Graphics::Render::SystemClock().TickCount();
    QElapsedTimer timer_ = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
};

// The running client: service, main window signed in to the demo account, game loop.
struct RunningClient {
    RunningClient() {
        if (std::getenv("LUMIVALE_BENCH_DEBUG") != nullptr) {
            core::log::logger::instance()->set_formatters(
                core::log::program_line_format(L"bench ["));
            core::log::attach_debug_output();
        }
        Root();
        Application();
        // The service runs as a process of its own, so its memory is not counted here.
        UseService(StartService(service, "service", 0));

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
        state.Placement.Right = Width;
        state.Placement.Bottom = Height;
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

    ~RunningClient() {
        Logic::ShutdownJobThreads();
        frame.reset();
        // The services end when asked; one is killed only when it does not.
        for (QProcess* process : {&service, &slowService}) {
            if (process->state() == QProcess::NotRunning) {
                continue;
            }
            process->terminate();
            if (!process->waitForFinished(10000)) {
                process->kill();
                process->waitForFinished(10000);
            }
        }
    }

    // Starts the local service with its demo account in a folder of the private home, each reply
    // delayed by latencyMs; returns its export line (empty when it did not start in a minute).
    static QString StartService(QProcess& process, const char* folder, int latencyMs) {
        QStringList arguments{QStringLiteral("--data"),
                              QString::fromStdString((Root() / folder).string()),
                              QStringLiteral("--seed-demo")};
        if (latencyMs > 0) {
            arguments << QStringLiteral("--latency-ms") << QString::number(latencyMs);
        }
        process.start(QStringLiteral(LUMIVALE_SERVICE_BIN), arguments);
        QString exports;
        QElapsedTimer started;
        started.start();
        while (!exports.startsWith(QStringLiteral("export ")) && started.elapsed() < 60000) {
            process.waitForReadyRead(100);
            while (process.canReadLine() && !exports.startsWith(QStringLiteral("export "))) {
                exports = QString::fromUtf8(process.readLine()).trimmed();
            }
        }
        return exports.startsWith(QStringLiteral("export ")) ? exports : QString();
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

    // Runs the loop until every job queued so far has ended: the pause, and what the start-up and
    // the slides played before it queued (listings, downloads). A job queued last notes its turn
    // and wakes the loop.
    void RunUntilJobsDone() {
        class Turn : public Logic::IOReq {
        public:
            explicit Turn(QAbstractEventDispatcher* loop) : loop_(loop) {}
            std::atomic<bool> Reached{false};

        protected:
            bool DoExecute() override {
                Reached = true;
                loop_->wakeUp();
                return true;
            }

        private:
            QAbstractEventDispatcher* loop_;
        };
        const auto turn =
            std::make_shared<Turn>(QAbstractEventDispatcher::instance(frame->thread()));
        Logic::IOReqManager::instance()->Add(turn);
        while (!turn->Reached) {
            loop.RunOnce();
        }
    }

    // Runs the loop until the jobs queued so far have ended and the scene is still, twice: the
    // answers of the first round's jobs (a pause, say), handled here, may ask for a photo to load
    // and draw.
    void RunUntilSettled() {
        for (int round = 0; round < 2; ++round) {
            RunUntilJobsDone();
            QCoreApplication::processEvents();
            while (!frame->IsPaused()) {
                loop.RunOnce();
            }
        }
    }

    // Runs the loop until the condition holds (a timer looks every lookMs); false after two
    // minutes without it.
    bool RunUntil(const std::function<bool()>& done, int lookMs = 20) {
        QTimer look;
        look.start(lookMs);
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 120000) {
            loop.RunOnce();
        }
        return done();
    }

    // Points the client's requests at the service whose export line is given.
    static void UseService(const QString& exports) {
        for (const QString& assignment : exports.split(QLatin1Char(' ')).mid(1)) {
            const auto eq = assignment.indexOf(QLatin1Char('='));
            ::setenv(assignment.left(eq).toUtf8().constData(),
                     assignment.mid(eq + 1).toUtf8().constData(), 1);
        }
        Interop::ResetEndpoints();
    }

    // The Sign-In view, opened and shown with the caret in its Email box.
    Client::LoginView* OpenSignIn() {
        frame->activateWindow();
        frame->GetController()->OpenLoginWindow();
        auto* login = frame->findChild<Client::LoginView*>();
        RunUntil([login] { return login != nullptr && login->isVisible(); });
        login->Email()->setFocus();
        RunUntil([login] { return login->Email()->hasFocus(); });
        return login;
    }

    void Show() {
        if (!frame->isVisible()) {
            frame->GetController()->ApplicationRestoreWindow();
        }
    }

    long long Frames() const { return frame->GetCanvas()->Surface()->FramesDrawn(); }

    // The id of the photo on show (-1 before the first).
    int CurrentSlide() const {
        const auto stream = frame->GetModel()->GetCurrentRecordStream();
        return stream ? stream->GetId() : -1;
    }

    QProcess service;
    // The service that answers each call after 1500 ms, for the signing-in screen.
    QProcess slowService;
    Client::CGameLoop loop;
    std::unique_ptr<Client::MainFrame> frame;
};

// Repetitions of each case: LUMIVALE_BENCH_REPETITIONS, else 5 (1 for runs that interleave two
// builds of the program, each run once per round).
int Repetitions() {
    const char* env = std::getenv("LUMIVALE_BENCH_REPETITIONS");
    return env != nullptr ? std::max(1, std::atoi(env)) : 5;
}

// One run a repetition, timed by the case itself, in seconds.
void OnceARepetition(benchmark::internal::Benchmark* bench) {
    bench->Iterations(1)->Repetitions(Repetitions())->UseManualTime()->Unit(benchmark::kSecond);
}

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

void BM_Playing1080p_BesideBareCanvas(benchmark::State& state) {
    RunningClient& client = TheClient();
    client.Show();
    client.Run(1000);
    for (auto _ : state) {
        BareCanvasProcess bare(PlayMs);
        const long long before = client.Frames();
        const double cpuBefore = ProcessorSeconds();
        QElapsedTimer timer;
        timer.start();
        double rss = 0;
        while (timer.elapsed() < PlayMs) {
            client.Run(250);
            rss = std::max(rss, ResidentMegabytes());
        }
        const double seconds = static_cast<double>(timer.elapsed()) / 1000.0;
        const double cpu = ProcessorSeconds() - cpuBefore;
        const long long drawn = client.Frames() - before;
        const double softwareGl = SoftwareGlMegabytes();
        const auto [floorRss, floorSoftwareGl] = bare.Finish();
        state.SetIterationTime(seconds);
        Record(state, "rss_mb", rss);
        Record(state, "floor_rss_mb", floorRss);
        Record(state, "own_mb", rss - floorRss);
        Record(state, "own_without_software_gl_mb",
               (rss - softwareGl) - (floorRss - floorSoftwareGl));
        Record(state, "fps", static_cast<double>(drawn) / seconds);
        const double perFrame = drawn > 0 ? cpu * 1000.0 / static_cast<double>(drawn) : 0;
        Record(state, "cpu_ms_per_frame", perFrame);
        Record(state, "floor_cpu_ms_per_frame", bare.CpuMsPerFrame());
        Record(state, "cpu_per_frame_x_floor",
               bare.CpuMsPerFrame() > 0 ? perFrame / bare.CpuMsPerFrame() : 0);
    }
    state.counters["width"] = client.frame->GetCanvas()->width();
    state.counters["height"] = client.frame->GetCanvas()->height();
}
BENCHMARK(BM_Playing1080p_BesideBareCanvas)->Apply(OnceARepetition);

// The slideshow on a fast clock, its own memory (beside one floor run) after 20 slides and at the
// end.
void BM_SlidesOnAFastClock(benchmark::State& state) {
    const char* env = std::getenv("LUMIVALE_BENCH_SLIDES");
    const int slides = env != nullptr ? std::max(21, std::atoi(env)) : 200;
    RunningClient& client = TheClient();
    client.Show();
    auto& center = *Engine::Graphics::Render::RenderCenter::instance();
    const auto clock = center.GetClock();
    center.SetClock(std::make_shared<FastClock>());
    for (auto _ : state) {
        int shown = 0;
        int current = client.CurrentSlide();
        double rss20 = 0;
        QElapsedTimer timer;
        timer.start();
        while (shown < slides && timer.elapsed() < 3600000) {
            client.loop.RunOnce();
            if (client.CurrentSlide() != current) {
                current = client.CurrentSlide();
                ++shown;
                if (shown == 20) {
                    rss20 = ResidentMegabytes();
                }
            }
        }
        const double rssEnd = ResidentMegabytes();
        BareCanvasProcess bare(PlayMs);
        client.Run(PlayMs);
        const double floorRss = bare.Finish().first;
        state.SetIterationTime(static_cast<double>(timer.elapsed()) / 1000.0);
        Record(state, "slides", shown);
        Record(state, "own_after_20_mb", rss20 - floorRss);
        Record(state, "own_at_end_mb", rssEnd - floorRss);
        Record(state, "growth_mb", rssEnd - rss20);
    }
    center.SetClock(clock);
}
BENCHMARK(BM_SlidesOnAFastClock)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The client's loop left alone for the given seconds: a thread of the bench lets it settle for a
// second, then takes the figures at the start and at the end of the window and only then wakes
// the loop, so the bench adds no wake-up to the window. Figures are named with the prefix.
void SampleAtRest(benchmark::State& state, RunningClient& client, int seconds,
                  const std::string& prefix) {
    const long long frames = client.Frames();
    IdleSample start;
    IdleSample end;
    std::atomic<bool> done{false};
    std::atomic<bool> left{false};
    std::thread sampler([&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        start = IdleSample::Now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        end = IdleSample::Now();
        done = true;
        // Until the loop has seen it (a wake-up may land just before its wait).
        while (!left) {
            QAbstractEventDispatcher::instance(client.frame->thread())->wakeUp();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    while (!done) {
        client.loop.RunOnce();
    }
    left = true;
    sampler.join();
    const double wall = end.wall - start.wall;
    state.SetIterationTime(wall);
    Record(state, prefix + "cpu_percent_of_core", (end.cpu - start.cpu) / wall * 100.0);
    Record(state, prefix + "interface_cpu_percent_of_core",
           (end.interfaceCpu - start.interfaceCpu) / wall * 100.0);
    Record(state, prefix + "interface_wakeups_per_s",
           static_cast<double>(end.switches - start.switches) / wall);
    Record(state, prefix + "frames", static_cast<double>(client.Frames() - frames));
}

int IdleSeconds() {
    const char* env = std::getenv("LUMIVALE_BENCH_IDLE_SECONDS");
    return env != nullptr ? std::max(1, std::atoi(env)) : 60;
}

void BM_HiddenPaused(benchmark::State& state) {
    RunningClient& client = TheClient();
    for (auto _ : state) {
        client.Show();
        client.Run(1000);
        client.frame->close();  // hides into the notification area and pauses rendering
        SampleAtRest(state, client, IdleSeconds(), "");
        Record(state, "hidden_rss_mb", ResidentMegabytes());
    }
}
BENCHMARK(BM_HiddenPaused)->Apply(OnceARepetition);

// The slideshow paused in the shown window: its photo stays on screen, and the loop sleeps.
void BM_ShownSlideshowPaused(benchmark::State& state) {
    RunningClient& client = TheClient();
    for (auto _ : state) {
        client.Show();
        client.frame->GetController()->NavigateStart();
        client.Run(1000);
        client.frame->GetController()->NavigatePause();
        client.RunUntilSettled();
        SampleAtRest(state, client, IdleSeconds(), "paused_");
        client.frame->GetController()->NavigateStart();
    }
}
BENCHMARK(BM_ShownSlideshowPaused)->Apply(OnceARepetition);

// The Sign-In view open over the slideshow with the caret blinking in its Email box (the
// slideshow paused under it); caret_blinking says the box had the focus.
void BM_SignInCaret(benchmark::State& state) {
    RunningClient& client = TheClient();
    for (auto _ : state) {
        client.Show();
        Client::LoginView* login = client.OpenSignIn();
        client.RunUntilSettled();
        Record(state, "caret_blinking", login->Email()->hasFocus() ? 1 : 0);
        SampleAtRest(state, client, IdleSeconds(), "caret_");
        client.frame->GetController()->CloseLoginWindow();
        client.Run(500);
    }
}
BENCHMARK(BM_SignInCaret)->Apply(OnceARepetition);

// Playing, then the screensaver's start signal (the client pauses) with a full-screen window over
// the client, as the screensaver's; the same figures (saver_paused_...) from a second after the
// signal's jobs ended. The stop signal and the cover's going resume it.
void BM_PausedBehindTheScreensaver(benchmark::State& state) {
    RunningClient& client = TheClient();
    for (auto _ : state) {
        client.Show();
        client.frame->activateWindow();
        client.frame->GetController()->NavigateStart();
        client.Run(2000);
        QWidget cover;
        cover.setStyleSheet(QStringLiteral("background: black"));
        cover.setGeometry(0, 0, Width, Height);
        cover.showFullScreen();
        cover.activateWindow();
        client.frame->OnInstanceMessage(QString::fromLatin1(Client::RunScreenSaverMessage));
        client.RunUntilJobsDone();
        SampleAtRest(state, client, IdleSeconds(), "saver_paused_");
        client.frame->OnInstanceMessage(QString::fromLatin1(Client::TermScreenSaverMessage));
        cover.hide();
        client.Run(500);
    }
}
BENCHMARK(BM_PausedBehindTheScreensaver)->Apply(OnceARepetition);

// Notes a successful sign-in (raised on the job thread) and wakes the interface thread's loop.
class SignInWatch : public Logic::IEventObserver {
public:
    explicit SignInWatch(QAbstractEventDispatcher* loop) : loop_(loop) {}
    using IEventObserver::OnEvent;
    void OnEvent(const Logic::Event::AccountLogInSucceeded& /*event*/) override {
        SignedIn = true;
        loop_->wakeUp();
    }
    std::atomic<bool> SignedIn{false};

private:
    QAbstractEventDispatcher* loop_;
};

// The "Signing in to Lumivale..." screen: the demo account signed out and signed in again as at
// the client's start (the start-up sign-in of the remembered account, the status scene saying so,
// the navigation bar's busy sign turning until the first photo) against a second service that
// answers each call after 1500 ms (the client stays on that service from then on: this case runs
// last). The figures (signing_in_...) run from a second after the sign-in was queued until it
// succeeded (its photos then load); signing_in_seconds is the whole
// of it. The readings are
// taken on the interface thread (the whole process's time); the sign-in's event wakes the loop to
// end the window (a check every second besides).
void BM_SigningIn(benchmark::State& state) {
    RunningClient& client = TheClient();
    if (client.slowService.state() == QProcess::NotRunning) {
        const QString exports = RunningClient::StartService(client.slowService, "slow", 1500);
        if (exports.isEmpty()) {
            state.SkipWithError("the slow service did not start");
            return;
        }
        RunningClient::UseService(exports);
    }
    for (auto _ : state) {
        client.Show();
        client.frame->activateWindow();
        const auto model = client.frame->GetModel();
        client.frame->GetController()->AccountLogout();
        client.RunUntil([&] { return model->IsContextEmpty(); });
        client.RunUntilJobsDone();
        // The user's mouse over the window: the bars, which the slideshow of the repetition
        // before hid, come back as at a start, and the busy sign turns in them.
        if (auto* surface = client.frame->findChild<Client::CanvasSurface*>()) {
            const QPointF middle(surface->width() / 2.0, surface->height() / 2.0);
            QMouseEvent move(QEvent::MouseMove, middle, surface->mapToGlobal(middle), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(surface, &move);
        }
        SignInWatch watch(QAbstractEventDispatcher::instance(client.frame->thread()));
        model->Subscribe(&watch);
        QElapsedTimer signingIn;
        signingIn.start();
        // Busy as at the start (until the first photo).
        model->Fire(Logic::Event::NavigateNextPending());
        Client::QueueStartupSignIn(model, client.frame->GetController());
        // The floor turns its busy sign beside it over about the same window (its first second
        // is not counted either).
        QProcess floor;
        floor.start(QStringLiteral(SPINNER_FLOOR_BIN), {QString::number(SigningInFloorMs)});
        client.Run(1000);
        const long long frames = client.Frames();
        const long long switches = InterfaceThreadSwitches();
        const double cpu = ProcessorSeconds();
        QElapsedTimer window;
        window.start();
        client.RunUntil([&] { return watch.SignedIn.load(); }, 1000);
        model->Unsubscribe(&watch);
        const double wall = static_cast<double>(window.nsecsElapsed()) / 1e9;
        state.SetIterationTime(wall);
        Record(state, "signing_in_cpu_percent_of_core", (ProcessorSeconds() - cpu) / wall * 100.0);
        Record(state, "signing_in_interface_wakeups_per_s",
               static_cast<double>(InterfaceThreadSwitches() - switches) / wall);
        Record(state, "signing_in_frames_per_s",
               static_cast<double>(client.Frames() - frames) / wall);
        Record(state, "signing_in_seconds", static_cast<double>(signingIn.elapsed()) / 1000.0);
        client.RunUntil([&] { return floor.state() == QProcess::NotRunning; }, 1000);
        const double floorCpu = std::atof(floor.readAllStandardOutput().constData());
        if (floorCpu > 0) {
            const double ownCpu = figures["signing_in_cpu_percent_of_core"].back();
            Record(state, "signing_in_floor_cpu_percent_of_core", floorCpu);
            Record(state, "signing_in_x_floor", ownCpu / floorCpu);
        }
        client.Run(1000);
    }
}
BENCHMARK(BM_SigningIn)->Apply(OnceARepetition);

void PrintSummary() {
    std::printf("\n%-30s %10s %22s\n", "figure", "median", "range");
    for (auto& [name, values] : figures) {
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        const double median =
            n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
        std::printf("%-30s %10.2f %10.2f .. %9.2f\n", name.c_str(), median, values.front(),
                    values.back());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], BareCanvasOption) == 0) {
        Application();
        return RunBareCanvas(QSize(Width, Height), std::atoi(argv[2]));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (Holder()) {
        Holder().reset();
        std::error_code error;
        fs::remove_all(Root(), error);
    }
    PrintSummary();
    return 0;
}
