// The screensaver window's input rules on the virtual X server, with real pointer moves: moves
// of up to 4 pixels from where the cursor was at creation keep it open, 5 close it through
// ApplicationExit (the loop quits); losing the activation closes it only once it was active;
// without the rules nothing the user does closes it.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "host/canvas_surface.h"
#include "saver/model.h"
#include "saver/saver_mode.h"
#include "saver/saver_window.h"
#include "tests/client/client_fixture.h"
#include "tests/support/waits.h"

namespace {

// Counts the pointer moves the application receives.
class MoveCounter : public QObject {
public:
    int Moves = 0;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::MouseMove) {
            ++Moves;
        }
        return false;
    }
};

// Warps the pointer and waits until a move event arrived for it.
void MoveTo(MoveCounter& counter, QPoint at) {
    const int before = counter.Moves;
    QCursor::setPos(at);
    ASSERT_TRUE(lumivale::test::PumpUntil([&] { return counter.Moves > before; }));
    // The close a move may have posted runs on the next turn.
    QCoreApplication::processEvents();
}

void ShowFullScreen(QWidget& window) {
    window.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setGeometry(QGuiApplication::primaryScreen()->geometry());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, lumivale::test::kHangGuardMs));
}

TEST(SaverWindowTest, MouseMovesBeyondFourPixelsClose) {
    lumivale::test::EnsureApplication();
    Saver::SetSaverMode(Saver::Mode::Saver);
    const QPoint start(300, 200);
    QCursor::setPos(start);
    ASSERT_TRUE(lumivale::test::PumpUntil([&] { return QCursor::pos() == start; }));
    MoveCounter counter;
    qApp->installEventFilter(&counter);

    Client::CGameLoop loop;
    Saver::LVSaverWindow window(loop, true);
    ShowFullScreen(window);
    EXPECT_EQ(window.cursor().shape(), Qt::BlankCursor);
    // Movement is measured from the start, not from the previous position.
    for (QPoint offset : {QPoint(4, 4), QPoint(-4, -4), QPoint(4, -4), QPoint(-4, 4)}) {
        MoveTo(counter, start + offset);
        EXPECT_FALSE(loop.IsQuitting()) << offset.x() << "," << offset.y();
    }
    MoveTo(counter, start + QPoint(0, 5));
    EXPECT_TRUE(lumivale::test::PumpUntil([&] { return loop.IsQuitting(); }));
    EXPECT_FALSE(window.isVisible());
    qApp->removeEventFilter(&counter);
}

TEST(SaverWindowTest, KeysAndButtonsCloseFullScreen) {
    lumivale::test::EnsureApplication();
    Saver::SetSaverMode(Saver::Mode::Saver);
    for (int input = 0; input < 2; ++input) {
        Client::CGameLoop loop;
        Saver::LVSaverWindow window(loop, true);
        ShowFullScreen(window);
        if (input == 0) {
            QTest::keyClick(&window, Qt::Key_Space);
        } else {
            QTest::mousePress(window.Surface(), Qt::RightButton);
        }
        EXPECT_TRUE(lumivale::test::PumpUntil([&] { return loop.IsQuitting(); })) << input;
    }
}

// A deactivation that comes before the window was ever active (a window manager's first focus
// change while the window maps) keeps the screensaver; the first one after an activation ends it.
TEST(SaverWindowTest, DeactivationClosesOnlyAfterAnActivation) {
    lumivale::test::EnsureApplication();
    Saver::SetSaverMode(Saver::Mode::Saver);
    Client::CGameLoop loop;
    Saver::LVSaverWindow window(loop, true);
    QEvent early(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(&window, &early);
    ShowFullScreen(window);
    window.activateWindow();
    // Waiting for the activation also runs any close the early deactivation posted.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, lumivale::test::kHangGuardMs));
    QCoreApplication::processEvents();
    EXPECT_FALSE(loop.IsQuitting()) << "a deactivation before the first activation";

    QWidget other;
    other.setGeometry(50, 50, 200, 150);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, lumivale::test::kHangGuardMs));
    EXPECT_TRUE(lumivale::test::PumpUntil([&] { return loop.IsQuitting(); }))
        << "the first deactivation after an activation";
}

TEST(SaverWindowTest, EmbeddedInAnotherWindowItIgnoresInput) {
    lumivale::test::EnsureApplication();
    Saver::SetSaverMode(Saver::Mode::Preview);
    QWidget host;
    host.setGeometry(100, 100, 320, 240);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, lumivale::test::kHangGuardMs));
    MoveCounter counter;
    qApp->installEventFilter(&counter);

    // The host's stand-in outlives the window inside it.
    std::unique_ptr<QWindow> foreign(QWindow::fromWinId(host.winId()));
    Client::CGameLoop loop;
    Saver::LVSaverWindow window(loop, false);
    window.winId();
    window.windowHandle()->setParent(foreign.get());
    window.setGeometry(0, 0, 320, 240);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, lumivale::test::kHangGuardMs));
    EXPECT_NE(window.cursor().shape(), Qt::BlankCursor);

    MoveTo(counter, QPoint(150, 150));
    MoveTo(counter, QPoint(350, 300));
    QTest::keyClick(&window, Qt::Key_Space);
    QTest::mouseClick(window.Surface(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(loop.IsQuitting());
    EXPECT_TRUE(window.isVisible());
    qApp->removeEventFilter(&counter);
}

}  // namespace
