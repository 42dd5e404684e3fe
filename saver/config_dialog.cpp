/*
 * Shows a modal dialog with a fixed text and an OK button and turns the way it closed into 1 or 2.
 * OK ends it with 1 through done; Escape and the close button arrive as rejected, and a stop
 * signal calls done(2) directly. DoConfigScreenSaver ties the dialog to the caller's window before
 * exec and reads the result afterwards.
 */
#include "saver/config_dialog.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <memory>

#include "host/stop_signals.h"
#include "core/log/logger.h"

namespace Saver {

CSaverConfigDlg::CSaverConfigDlg() {
    setWindowTitle(QStringLiteral("Lumivale Screen Saver"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("This screensaver has no options that you can set."));
    text->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    layout->addWidget(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
}

int DoConfigScreenSaver(std::optional<std::uint64_t> parent) {
    // The stand-in of the window the dialog belongs to: made before the dialog, it ends after it.
    std::unique_ptr<QWindow> owner;
    CSaverConfigDlg dialog;
    // Escape and the close button end the dialog with 2, as its cancel command.
    QObject::connect(&dialog, &QDialog::rejected, &dialog, [&dialog] { dialog.setResult(2); });
    Client::StopSignals stops([&dialog] { dialog.done(2); });
    core::log::write(4, L"DoConfigScreenSaver: [BEGIN].");
    // Creates the native window now; without it windowHandle() would still be null below.
    dialog.winId();
    if (parent && *parent != 0) {
        owner.reset(QWindow::fromWinId(static_cast<WId>(*parent)));
        if (owner) {
            owner->setParent(nullptr);
            dialog.windowHandle()->setTransientParent(owner.get());
        }
    }
    dialog.adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // On a 1920x1080 screen at the origin, a 300x100 dialog goes to (959 - 149, 539 - 49) =
        // (810, 490).
        dialog.move(screen->geometry().center() - dialog.rect().center());
    }
    dialog.exec();
    // A rejection first stores 0, which the handler above turns into 2.
    const int result = dialog.result();
    return result == 1 ? 1 : 2;
}

}  // namespace Saver
