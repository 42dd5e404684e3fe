#include "client/application.h"

#include <QApplication>
#include <QMessageBox>
#include <QSurfaceFormat>
#include <QSystemTrayIcon>
#include <cstdio>
#include <exception>

#include "client/canvas_view.h"
#include "client/main_frame.h"
#include "client/model.h"
#include "client/pictures.h"
#include "client/resources_text.h"
#include "client/user_idle.h"
#include "client/window_state.h"
#include "core/command_line.h"
#include "core/log/logger.h"
#include "core/text.h"
#include "host/display_check.h"
#include "host/game_loop.h"
#include "host/guarded_application.h"
#include "host/image_services_setup.h"
#include "host/instance/client_log.h"
#include "host/instance/instance_guard.h"
#include "host/instance/running_instance.h"
#include "host/instance_channel.h"
#include "host/stop_signals.h"
#include "logic/account/context/user_context.h"
#include "logic/account/jobs/controller.h"
#include "logic/account/jobs/io_req_scheduler.h"
#include "logic/slideshow/slideshow_context.h"
#include "logic/store/app_registry.h"
#include "logic/store/kept_credentials.h"
#include "logic/store/upload_copies.h"

namespace Client {
namespace {

constexpr int ProgramIconId = 107;
// The exit code of a start that could have no lock.
constexpr int CannotStartStatus = 1;

// A message box alone, which the user closes (a stop signal closes it too), for a start that
// ends without a client of its own: the running client does not answer, or no lock can be had.
// Logs "The <what> message is shown." once it is open; returns `status`. Without a display there is
// nowhere to show it (whatever the platform variable says): standard error has said it.
int ShowMessageAlone(int argc, char** argv, const QString& text, const char* name,
                     const wchar_t* what, int status) {
    if (const std::string problem = NoDisplayProblem(argc, argv); !problem.empty()) {
        core::log::write(2, L"RunApplication: The " + std::wstring(what) +
                                L" message is not shown. " + core::utf8_to_wide(problem));
        return status;
    }
    GuardedApplication app(argc, argv);
    app.setWindowIcon(LoadIcon(ProgramIconId));
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Lumivale"), text, QMessageBox::Ok);
    box.setObjectName(QString::fromLatin1(name));
    QObject::connect(&box, &QMessageBox::finished, &app, &QCoreApplication::quit);
    StopSignals stops([&box] { box.done(QMessageBox::Ok); });
    box.open();
    core::log::write(4, std::wstring(L"RunApplication: The ") + what + L" message is shown.");
    app.exec();
    return status;
}

int ShowNotRespondingBox(int argc, char** argv) {
    return ShowMessageAlone(argc, argv, QString::fromUtf8(NotRespondingText), "notResponding",
                            L"not-responding", NotRespondingStatus);
}

}  // namespace

void term_func() {
    core::log::write(4, L"term_func() was called by terminate().");
    EndAfterTerminate(-1);
}

int RunApplication(int argc, char** argv) {
    std::set_terminate(term_func);
    const core::command_line options = StartClientLog(argc, argv);
    if (!ReadableCommandLine(options)) {
        return 2;
    }
    if (options.has(core::utf8_to_wide(NotRespondingOption))) {
        return ShowNotRespondingBox(argc, argv);
    }

    // A second client only asks the running one to show itself: it needs the lock and the
    // socket, not the display, so it ends before the graphical application is made. A running
    // client that ends meanwhile leaves its lock to this one; one still starting is waited for;
    // one that is stopped or silent past the bound is said to be not responding.
    const std::wstring title(Resources::String(103));
    const std::string name = core::wide_to_utf8(title);
    InstanceGuard guard = InstanceGuard::Acquire(name);
    if (guard.IsBusy()) {
        RunningInstance found = RunningInstance::Shown;
        guard = ShowRunningInstance(name, found);
        if (found == RunningInstance::Shown) {
            return -1;
        }
        if (found == RunningInstance::NotResponding) {
            WriteNotResponding();
            return ShowNotRespondingBox(argc, argv);
        }
    }
    if (!guard.IsHeld()) {
        // No lock could be had at all (no private folder for it, a file that cannot be made or
        // locked): say why, even without -debug, and in a window for a start from a menu.
        const std::string text = "Lumivale cannot start. " + guard.Problem();
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
        return ShowMessageAlone(argc, argv, QString::fromStdString(text), "cannotStart",
                                L"cannot-start", CannotStartStatus);
    }
    const std::string socket_path = InstanceGuard::SocketPath(name);
    // Without a display the client has nowhere to go: it says so and ends, as Qt would not.
    if (const std::string problem = NoDisplayProblem(argc, argv); !problem.empty()) {
        const std::string text = "Lumivale cannot start. " + problem;
        core::log::write(1, L"RunApplication: " + core::utf8_to_wide(text));
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
        guard.Release();
        return NoDisplayStatus;
    }

    QSurfaceFormat::setDefaultFormat([] {
        QSurfaceFormat format;
        format.setProfile(QSurfaceFormat::CoreProfile);
        format.setVersion(3, 3);
        return format;
    }());
    GuardedApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    app.setWindowIcon(LoadIcon(ProgramIconId));
    InstallImageServices();
    // Upload copies that a killed client left behind; those of live uploads stay.
    Logic::RemoveLeftoverUploadCopies();
    // Credentials a killed session (or an earlier version) left in the settings files of accounts
    // that are not remembered; the remembered account's stays for its next sign-in.
    Logic::ForgetStaleCredentials();
    const QString socket = QString::fromStdString(socket_path);

    InputActivity::Install();
    Logic::InstallSlideshow();
    CGameLoop loop;
    const bool trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
    int result = 0;
    {
        auto frame = std::make_unique<MainFrame>(loop, trayAvailable);
        app.SetReport([&frame](const std::wstring& text) {
            frame->GetController()->OpenMessageNotification(text);
        });
        InstanceChannel channel(
            [&frame](const QString& message) { frame->OnInstanceMessage(message); });
        channel.Listen(socket);
        // A stop signal (the session ending) closes the program as the tray's "Exit" does.
        StopSignals stops([&frame] { frame->GetModel()->Exit(); });
        WindowState state{};
        ReadWindowState(*Logic::AppRegistry::instance(), state);
        frame->CreateWindowFromState(state);
        frame->setWindowTitle(QString::fromStdWString(title));
        QMetaObject::invokeMethod(
            frame.get(), [&frame] { frame->OnDeferredInit(); }, Qt::QueuedConnection);
        // Without a tray host a hidden window could never come back: start shown then.
        if (options.has(L"tray") && trayAvailable) {
            frame->hide();
        } else if (state.Fullscreen) {
            frame->showFullScreen();
        } else if (state.Placement.ShowCommand == ShowMaximized) {
            frame->showMaximized();
        } else {
            frame->show();
        }
        if (frame->isVisible()) {
            frame->activateWindow();
        }
        result = loop.Run();
        // No job may run against the model while the frame and the model go.
        Logic::ShutdownJobThreads();
        // The session ends with the program: an account not remembered keeps no credential.
        if (const auto model = frame->GetModel(); model && !model->IsContextEmpty()) {
            if (const auto context = model->GetUserContext()) {
                context->ForgetCredentialUnlessRemembered();
            }
        }
        app.SetReport({});
    }
    guard.Release();
    return result;
}

}  // namespace Client
