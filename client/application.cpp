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

// The client program started only to say that the running client does not answer: a message box
// alone, which the user closes (a stop signal closes it too); ends with NotRespondingStatus.
int ShowNotRespondingBox(int argc, char** argv) {
    GuardedApplication app(argc, argv);
    app.setWindowIcon(LoadIcon(ProgramIconId));
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Lumivale"),
                    QString::fromUtf8(NotRespondingText), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("notResponding"));
    QObject::connect(&box, &QMessageBox::finished, &app, &QCoreApplication::quit);
    StopSignals stops([&box] { box.done(QMessageBox::Ok); });
    box.open();
    core::log::write(4, L"RunApplication: The not-responding message is shown.");
    app.exec();
    return NotRespondingStatus;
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
    // client that ends meanwhile leaves its lock to this one; one that keeps its lock without
    // answering is said to be not responding.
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
        // No lock could be had at all (no private folder for it): say why, even without -debug.
        std::fprintf(stderr, "Lumivale cannot start. %s\n", guard.Problem().c_str());
        return 1;
    }
    const std::string socket_path = InstanceGuard::SocketPath(name);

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
