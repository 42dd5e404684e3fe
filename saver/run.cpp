#include "saver/run.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSurfaceFormat>
#include <QWindow>
#include <cstdlib>
#include <exception>
#include <memory>

#include "client/common/game_loop.h"
#include "client/common/guarded_application.h"
#include "client/common/image_services_setup.h"
#include "client/common/instance_guard.h"
#include "client/common/stop_signals.h"
#include "core/command_line.h"
#include "core/format.h"
#include "core/log/logger.h"
#include "logic/app_registry.h"
#include "logic/context/slideshow_state.h"
#include "logic/context/user_context.h"
#include "logic/jobs/io_req_scheduler.h"
#include "logic/slideshow/slideshow_context.h"
#include "saver/client_signal.h"
#include "saver/config_dialog.h"
#include "saver/saver_mode.h"
#include "saver/saver_window.h"
#include "saver/xscreensaver.h"

namespace Saver {
namespace {

// The product name (window title) and the single-instance guard's name.
constexpr char ProductName[] = "Lumivale";
constexpr char InstanceName[] = "Lumivale Screensaver";

struct HostArea {
    WId Window = 0;
    QRect Area;
};

// The host window (0: the root window) and its size; nothing when it cannot be read.
std::optional<HostArea> ReadHost(std::uint64_t id) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (connection == nullptr) {
        core::log::write(1, L"DoRunScreenSaver: Windows of other programs need the X server.");
        return std::nullopt;
    }
    xcb_window_t window = static_cast<xcb_window_t>(id);
    if (id == 0) {
        window = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    }
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (geometry == nullptr) {
        return std::nullopt;
    }
    HostArea host{window, QRect(0, 0, geometry->width, geometry->height)};
    std::free(geometry);
    return host;
}

std::string ProgramPath() {
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    path.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return path.empty() ? std::string("saver") : path;
}

int Install(const Selection& selection) {
    if (selection.BadTimeout) {
        core::log::write(1, L"Run: The install time-out is not a whole number of minutes: '" +
                                *selection.BadTimeout + L"'.");
        return -1;
    }
    core::log::write(4, core::format(L"Run: Selected Mode: [Install] Timeout:[%u] minute(s).",
                                     selection.TimeoutMinutes));
    if (selection.TimeoutMinutes > static_cast<unsigned>(INT32_MAX) ||
        Logic::AppRegistry::instance()->DoRegisterSaver(
            static_cast<int>(selection.TimeoutMinutes)) != 0) {
        return -1;
    }
    return InstallXScreenSaver(XScreenSaverFile(), ProgramPath()) ? 0 : -1;
}

int Uninstall() {
    core::log::write(4, L"Run: Selected Mode: [Uninstall].");
    const int stored = Logic::AppRegistry::instance()->DoUnregisterSaver();
    const bool listed = UninstallXScreenSaver(XScreenSaverFile());
    return stored == 0 && listed ? 0 : -1;
}

// The application object of the modes with windows.
template <class Body>
int WithApplication(int argc, char** argv, Body body) {
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setVersion(3, 3);
    QSurfaceFormat::setDefaultFormat(format);
    Client::GuardedApplication app(argc, argv);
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
    auto& logger = *core::log::logger::instance();
    logger.formatters = core::log::program_line_format(L"screensaver [");
    logger.auto_flush = true;
    if (core::command_line(argc, argv).has(L"debug")) {
        core::log::attach_debug_output();
    }
    return Run(argc, argv);
}

int Run(int argc, char** argv) {
    Client::InstanceGuard guard = Client::InstanceGuard::Acquire(InstanceName);
    if (!guard.IsHeld()) {
        core::log::write(
            2, L"Run: Another instance of the app is running. Probit the second instance.");
        guard.Release();
        return -1;
    }
    const Selection selection = SelectMode(argc, argv);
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
            result =
                WithApplication(argc, argv, [&selection] { return DoRunScreenSaver(selection); });
            break;
        case Mode::Saver:
            core::log::write(4, L"Run: Selected Mode: [Saver].");
            result =
                WithApplication(argc, argv, [&selection] { return DoRunScreenSaver(selection); });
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

int DoRunScreenSaver(const Selection& selection) {
    core::log::write(4, L"DoRunScreenSaver: [BEGIN].");
    std::optional<HostArea> host;
    if (selection.WindowHost == Host::Embedded) {
        // A preview without a window to live in has nowhere to go.
        if (!selection.Window || !(host = ReadHost(*selection.Window))) {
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
        // The host's stand-in outlives the window inside it.
        std::unique_ptr<QWindow> hostWindow;
        LVSaverWindow window(loop, inputRules);
        window.setWindowTitle(QString::fromLatin1(ProductName));
        Client::StopSignals stops([&window] { window.PostClose(); });
        if (host) {
            window.winId();
            hostWindow.reset(QWindow::fromWinId(host->Window));
            window.windowHandle()->setParent(hostWindow.get());
            window.setGeometry(host->Area);
            window.show();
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
        window.raise();
        window.activateWindow();
        window.setFocus();
        result = loop.Run();
        core::log::write(4, L"DoRunScreenSaver: [END].");
        Logic::ShutdownJobThreads();
    }
    return result;
}

}  // namespace Saver
