#include "saver/run.h"

#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSurfaceFormat>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "core/command_line.h"
#include "core/format.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "engine/graphics/render_center.h"
#include "host/display_check.h"
#include "host/game_loop.h"
#include "host/guarded_application.h"
#include "host/image_services_setup.h"
#include "host/instance/instance_guard.h"
#include "host/stop_signals.h"
#include "logic/account/context/slideshow_state.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/io_req_scheduler.h"
#include "logic/slideshow/slideshow_context.h"
#include "logic/store/app_registry.h"
#include "saver/client_signal.h"
#include "saver/config_dialog.h"
#include "saver/host_image_target.h"
#include "saver/host_window.h"
#include "saver/root_target.h"
#include "saver/saver_mode.h"
#include "saver/saver_window.h"
#include "saver/usage.h"

namespace Saver {
namespace {

// The product name (window title) and the single-instance guard's name.
constexpr char ProductName[] = "Lumivale";
constexpr char InstanceName[] = "Lumivale Screensaver";
// How often another program's window is asked whether it is still there (frames ask too).
constexpr std::chrono::milliseconds HostWatchInterval(1000);

int Install(const Selection& selection) {
    if (selection.BadTimeout) {
        core::log::write(1, L"Run: The install time-out is not a whole number of minutes: '" +
                                *selection.BadTimeout + L"'.");
        return -1;
    }
    core::log::write(4, core::format(L"Run: Selected Mode: [Install] Timeout:[%u] minute(s).",
                                     selection.TimeoutMinutes));
    if (selection.TimeoutMinutes > static_cast<unsigned>(INT32_MAX)) {
        return -1;
    }
    // An idle time given on the command line replaces the user's; without one it stays.
    return Logic::AppRegistry::instance()->DoRegisterSaver(
        static_cast<int>(selection.TimeoutMinutes),
        selection.TimeoutGiven ? Logic::AppRegistry::SaverTimeout::Replace
                               : Logic::AppRegistry::SaverTimeout::KeepExisting);
}

int Uninstall() {
    core::log::write(4, L"Run: Selected Mode: [Uninstall].");
    return Logic::AppRegistry::instance()->DoUnregisterSaver();
}

// The application object of the modes with windows; without a display to show them on, the
// sentence that says so and 1, whatever the platform variable says.
template <class Body>
int WithApplication(int argc, char** argv, Body body) {
    if (const std::string problem = Client::NoDisplayProblem(argc, argv); !problem.empty()) {
        core::log::write(1, L"Run: " + core::utf8_to_wide(problem));
        std::fprintf(stderr, "saver cannot start. %s\n", problem.c_str());
        std::fflush(stderr);
        return Client::NoDisplayStatus;
    }
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setVersion(3, 3);
    QSurfaceFormat::setDefaultFormat(format);
    Client::GuardedApplication app(argc, argv, "saver");
    app.setQuitOnLastWindowClosed(false);
    Client::InstallImageServices();
    return body();
}

}  // namespace

void term_func() {
    core::log::write(2, L"term_func() was called by terminate().");
    SignalSaverShutdown();
    Client::EndAfterTerminate(-1);
}

int RunScreenSaverProgram(int argc, char** argv) {
    std::set_terminate(term_func);
    // The screensaver shows no upload messages: uploads it would drop are left for the client.
    Logic::UserContext::SetProgramTellsDroppedUploads(false);
    auto& logger = *core::log::logger::instance();
    logger.set_formatters(core::log::program_line_format(L"screensaver ["));
    logger.auto_flush = true;
    const core::command_line options(argc, argv);
    if (options.has(L"debug")) {
        core::log::attach_debug_output();
    }
    // An argument that cannot be read is refused before any mode runs or anything is written.
    if (!options.invalid_argument().empty()) {
        core::log::write(1, L"Run: " + core::utf8_to_wide(options.invalid_argument()));
        std::fprintf(stderr, "saver: %s Nothing was changed.\n",
                     options.invalid_argument().c_str());
        return -1;
    }
    return Run(argc, argv);
}

int Run(int argc, char** argv) {
    // Help is given whatever else runs, and takes no lock.
    if (AsksForHelp(argc, argv)) {
        std::fputs(Usage().c_str(), stdout);
        std::fflush(stdout);
        return 0;
    }
    // An option it does not know is refused with the usage, before any lock is taken or anything
    // runs: a mistyped mode must not look like a screensaver that ran.
    if (const std::string complaint = UnknownOptionsComplaint(argc, argv); !complaint.empty()) {
        core::log::write(1, L"Run: The command line names an option the program does not know.");
        std::fputs(complaint.c_str(), stderr);
        return UsageExitCode;
    }
    // A window id that names no window would send the screensaver to the whole desktop.
    if (const std::string complaint = BadWindowIdComplaint(argc, argv); !complaint.empty()) {
        core::log::write(1, L"Run: The daemon's window id is not a window's id.");
        std::fputs(complaint.c_str(), stderr);
        return UsageExitCode;
    }
    Client::InstanceGuard guard = Client::InstanceGuard::Acquire(InstanceName);
    if (!guard.IsHeld() && IsDaemonCommandLine(argc, argv)) {
        core::log::write(4, L"Run: Waiting for the screensaver that is ending.");
        // On a cycle the daemon stops the running screensaver and starts the next at once; the
        // ending one gives the lock back on the stop signal.
        guard = Client::InstanceGuard::Acquire(InstanceName, Client::EndingInstanceWait);
    }
    if (!guard.IsHeld() && !guard.IsBusy()) {
        // No lock could be had at all (no private folder for it): say why, even without -debug.
        std::fprintf(stderr, "saver cannot start. %s\n", guard.Problem().c_str());
        return -1;
    }
    if (!guard.IsHeld()) {
        core::log::write(
            2, L"Run: Another instance of the app is running. Probit the second instance.");
        guard.Release();
        return -1;
    }
    const Selection selection = SelectMode(argc, argv);
    if (const std::string complaint = NoModeComplaint(argc, argv, selection); !complaint.empty()) {
        std::fputs(complaint.c_str(), stderr);
    }
    // Under the daemon the lock goes back on the stop signal itself.
    const int releaseOnStop = selection.UnderDaemon ? guard.HeldDescriptor() : -1;
    SetSaverMode(selection.SelectedMode);
    int result = 0;
    switch (selection.SelectedMode) {
        case Mode::None:
            core::log::write(4, L"Run: Selected Mode: [None].");
            break;
        case Mode::Password:
            core::log::write(4, L"Run: Selected Mode: [Password].");
            break;
        case Mode::Config:
            core::log::write(4, L"Run: Selected Mode: [Config].");
            result = WithApplication(
                argc, argv, [&selection] { return DoConfigScreenSaver(selection.Window); });
            break;
        case Mode::Preview:
            core::log::write(4, L"Run: Selected Mode: [Preview].");
            result = WithApplication(argc, argv,
                                     [&] { return DoRunScreenSaver(selection, releaseOnStop); });
            break;
        case Mode::Saver:
            core::log::write(4, L"Run: Selected Mode: [Saver].");
            result = WithApplication(argc, argv,
                                     [&] { return DoRunScreenSaver(selection, releaseOnStop); });
            break;
        case Mode::Install:
            result = Install(selection);
            break;
        case Mode::Uninstall:
            result = Uninstall();
            break;
    }
    guard.Release();
    return result;
}

int DoRunScreenSaver(const Selection& selection, int releaseOnStop) {
    core::log::write(4, L"DoRunScreenSaver: [BEGIN].");
    std::unique_ptr<HostWindow> host;
    if (selection.WindowHost == Host::Embedded) {
        // A preview without a window to live in has nowhere to go; a window that went before it
        // could be read ends the screensaver as a lost window does.
        auto failure = HostWindow::Failure::NoServer;
        if (selection.Window && !(host = HostWindow::Open(*selection.Window, &failure)) &&
            failure == HostWindow::Failure::Gone) {
            core::log::write(4, L"DoRunScreenSaver: [END].");
            return 0;
        }
        if (!host) {
            core::log::write(1, L"DoRunScreenSaver: Unable to read the host window's area.");
            return -1;
        }
    }
    const bool inputRules = GetSaverMode() == Mode::Saver && !selection.UnderDaemon;
    Logic::InstallSlideshow();
    Logic::UserContext::SetProgramSceneImages(Logic::SaverSceneImages);
    Client::CGameLoop loop(L"CGameLoop::Run - WM_QUIT received.");
    int result = 0;
    {
        // The root window's stand-in outlives the target drawing on it.
        std::unique_ptr<QWindow> rootWindow;
        LVSaverWindow window(loop, inputRules);
        window.setWindowTitle(QString::fromLatin1(ProductName));
        Client::StopSignals stops([&window] { window.PostClose(); }, releaseOnStop);
        std::shared_ptr<HostImageTarget> hostTarget;
        if (host) {
            host->OnDestroyed = [&window] { window.PostClose(); };
            // What was drawn there is lost: the next frame draws it again, a still one too.
            host->OnExposed = [] {
                if (auto renderer =
                        Engine::Graphics::Render::RenderCenter::instance()->GetRenderer()) {
                    renderer->RequestFrame();
                }
            };
        }
        // The images' connection is asked about the window between frames too.
        QTimer hostWatch;
        if (host && host->IsRoot()) {
            // The root window itself is drawn on; the window object stays hidden.
            rootWindow.reset(QWindow::fromWinId(host->Id()));
            window.DrawInto(std::make_shared<RootTarget>(rootWindow.get(), host->Size()));
        } else if (host) {
            // Another program's window, which may go at any moment, takes the frames as images;
            // the window object stays hidden.
            hostTarget = std::make_shared<HostImageTarget>(host->Id(), host->Size(), host->Depth());
            hostTarget->OnLost = [&window] { window.PostClose(); };
            hostWatch.callOnTimeout([&hostTarget] { hostTarget->Watch(); });
            hostWatch.start(HostWatchInterval);
            window.DrawInto(hostTarget);
        } else if (selection.Windowed) {
            window.resize(800, 600);
            window.show();
        } else {
            window.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
            window.setGeometry(QGuiApplication::primaryScreen()->geometry());
            window.showFullScreen();
        }
        QMetaObject::invokeMethod(
            &window, [&window] { window.OnDeferredInit(); }, Qt::QueuedConnection);
        if (window.isVisible()) {
            window.raise();
            window.activateWindow();
            window.setFocus();
        }
        result = loop.Run();
        hostWatch.stop();
        if (host) {
            host->OnDestroyed = nullptr;
            host->OnExposed = nullptr;
        }
        if (hostTarget) {
            hostTarget->OnLost = nullptr;
        }
        // The renderer and its target go while the window and the root's stand-in still exist.
        Engine::Graphics::Render::RenderCenter::instance()->ReleaseWindow();
        if (host && host->IsRoot()) {
            RestoreRootBackground(host->Id());
        }
        core::log::write(4, L"DoRunScreenSaver: [END].");
        Logic::ShutdownJobThreads();
    }
    return result;
}

}  // namespace Saver
