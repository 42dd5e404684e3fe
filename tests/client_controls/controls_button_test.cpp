// The button base as a real widget: clicks by press and release, cancelled drags, keys, the
// cross-fade arithmetic on a manual clock, and the state frames by their pixels; then the kinds'
// sizes and the check box's toggling.
#include <QLineEdit>
#include <QPainter>
#include <algorithm>

#include "client/controls/button_kinds.h"
#include "client/controls/drawing.h"
#include "client/controls/fonts.h"
#include "tests/client_controls/controls_fixture.h"
#include "tests/support/waits.h"

namespace {

using namespace Client;
using testsupport::CommandLog;
using testsupport::Host;
using testsupport::PixelAt;
using testsupport::WidgetTest;

const QColor kFrameColours[4] = {QColor(100, 100, 100), QColor(0, 0, 200), QColor(200, 0, 0),
                                 QColor(0, 200, 0)};

// A strip of four opaque 20 x 20 frames in the colours above.
QImage SolidStrip() {
    QImage strip(80, 20, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&strip);
    for (int i = 0; i < 4; ++i) {
        painter.fillRect(QRect(i * 20, 0, 20, 20), kFrameColours[i]);
    }
    return strip;
}

class ButtonTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        host = std::make_unique<Host>(QSize(200, 100));
        button = new GdiUIButtonBaseImpl(host.get(), 42, 0, 0, L"tip");
        button->Create();
        button->SetImage(SolidStrip());
        button->setGeometry(50, 40, 20, 20);
        button->SetTickSource([this] { return now; });
        log.Watch(button);
        host->ShowExposed();
    }
    // Paints the button once, as a timer tick would.
    QColor Centre() { return PixelAt(button, QPoint(10, 10)); }

    std::unique_ptr<Host> host;
    GdiUIButtonBaseImpl* button = nullptr;
    CommandLog log;
    std::uint32_t now = 1000;
};

TEST_F(ButtonTest, PressAndReleaseOverItIsOneClick) {
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(log.commands, (std::vector<std::pair<int, int>>{{42, 2}, {42, 0}}));
}

TEST_F(ButtonTest, PressDragOffAndReleaseIsNoClick) {
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(button, QPoint(60, 10));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(60, 10));
    EXPECT_EQ(log.commands, (std::vector<std::pair<int, int>>{{42, 2}}));
}

TEST_F(ButtonTest, EnterAndSpaceClickTheFocusedButton) {
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Return);
    QTest::keyClick(button, Qt::Key_Space);
    QTest::keyClick(button, Qt::Key_A);
    EXPECT_EQ(log.commands, (std::vector<std::pair<int, int>>{{42, 0}, {42, 0}}));
}

// A key clicks the button only when both its press and its release reached the button: a key
// pressed in a box that gave the focus away (it was disabled by the press), or pressed here
// before the focus left and came back, is released on the button without a click.
TEST_F(ButtonTest, AKeyClicksOnlyTheButtonItWasPressedOn) {
    auto* box = new QLineEdit(host.get());
    box->setGeometry(100, 40, 80, 20);
    box->show();
    // The focus moves (and leaves) only in the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get(), lumivale::test::kHangGuardMs));
    struct Case {
        const char* name;
        Qt::Key key;
        bool pressedOnButton;
    } cases[] = {
        {"Enter pressed in the box", Qt::Key_Return, false},
        {"Space pressed in the box", Qt::Key_Space, false},
        {"keypad Enter pressed in the box", Qt::Key_Enter, false},
        {"Enter pressed here before the focus left", Qt::Key_Return, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.commands.clear();
        if (c.pressedOnButton) {
            button->setFocus();
            QTest::keyPress(button, c.key);
            box->setFocus();
        } else {
            box->setFocus();
            QTest::keyPress(box, c.key);
        }
        button->setFocus();
        ASSERT_TRUE(button->hasFocus());
        QTest::keyRelease(button, c.key);
        EXPECT_TRUE(log.commands.empty());
        // The next whole key press on the button clicks it.
        QTest::keyClick(button, c.key);
        EXPECT_EQ(log.commands, (std::vector<std::pair<int, int>>{{42, 0}}));
    }
}

TEST_F(ButtonTest, HoverFadesInAndLeavingReversesFromTwiceTheRest) {
    EXPECT_EQ(Centre(), kFrameColours[1]);
    QEnterEvent enter(QPointF(10, 10), QPointF(60, 50), QPointF(60, 50));
    QApplication::sendEvent(button, &enter);
    (void)Centre();
    EXPECT_EQ(button->CurrentState(), 2);
    EXPECT_EQ(button->PreviousState(), 1);
    EXPECT_EQ(button->FadeLevel(), 0);
    EXPECT_TRUE(button->IsFading());
    now += 260;  // 260 x 10 / 13 = 200
    (void)Centre();
    EXPECT_EQ(button->FadeLevel(), 200);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    (void)Centre();
    EXPECT_EQ(button->CurrentState(), 1);
    EXPECT_EQ(button->FadeLevel(), 110);  // 2 x (255 - 200)
    now += 400;
    EXPECT_EQ(Centre(), kFrameColours[1]);
    EXPECT_FALSE(button->IsFading());
    QApplication::sendEvent(button, &enter);
    (void)Centre();
    now += 332;  // a whole fade
    EXPECT_EQ(Centre(), kFrameColours[2]);
    EXPECT_EQ(button->FadeLevel(), 255);
}

// Nobody sees a hidden button fade: its timer stops with the window and runs again when the
// window is shown, where the ticks' repaints finish the fade.
TEST_F(ButtonTest, AFadeTicksOnlyWhileItsWindowIsShown) {
    QEnterEvent enter(QPointF(10, 10), QPointF(60, 50), QPointF(60, 50));
    QApplication::sendEvent(button, &enter);
    (void)Centre();
    ASSERT_TRUE(button->IsFading());
    EXPECT_TRUE(button->IsFadeTicking());
    host->hide();
    EXPECT_TRUE(button->IsFading());
    EXPECT_FALSE(button->IsFadeTicking());
    host->show();
    EXPECT_TRUE(button->IsFadeTicking());
    now += 400;
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return !button->IsFading(); }, lumivale::test::kHangGuardMs));
    EXPECT_FALSE(button->IsFadeTicking());
    EXPECT_EQ(button->FadeLevel(), 255);
}

TEST_F(ButtonTest, PressingAndReleasingNeverFade) {
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(Centre(), kFrameColours[3]);
    EXPECT_FALSE(button->IsFading());
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(Centre(), kFrameColours[2]);  // still over it
    EXPECT_EQ(button->FadeLevel(), 255);
}

TEST_F(ButtonTest, DisabledShowsFrameZeroAndHiddenChangesJump) {
    button->Enable(false);
    (void)Centre();
    now += 400;
    EXPECT_EQ(Centre(), kFrameColours[0]);
    button->Show(false);
    button->Enable(true);
    now += 1;
    (void)Centre();  // painted while hidden: no fade
    EXPECT_EQ(button->CurrentState(), 1);
    EXPECT_EQ(button->FadeLevel(), 255);
}

TEST_F(WidgetTest, CreatedDisabledStartsAtFrameZeroWithoutFading) {
    Host host(QSize(100, 60));
    host.setEnabled(false);
    auto* button = new GdiUIButtonBaseImpl(&host, 1, 0, 135, L"");
    button->Create();
    EXPECT_EQ(button->CurrentState(), 0);
    EXPECT_EQ(button->size(), QSize(20, 20));  // one frame of picture 135
    EXPECT_FALSE(button->IsFading());
}

TEST_F(WidgetTest, TransparentLookShowsTheParentAndTakesANewSnapshotAfterAMove) {
    Host host(QSize(100, 60), QColor(10, 20, 30));
    auto* button = new GdiUIButtonBaseImpl(&host, 1, kStyleTransparent, 0, L"");
    button->Create();
    button->setGeometry(10, 10, 30, 20);
    host.ShowExposed();
    EXPECT_EQ(PixelAt(button, QPoint(15, 10)), QColor(10, 20, 30));
    QPalette p = host.palette();
    p.setColor(QPalette::Window, QColor(90, 0, 90));
    host.setPalette(p);
    EXPECT_EQ(PixelAt(button, QPoint(15, 10)), QColor(10, 20, 30));  // the cached snapshot
    button->move(12, 10);
    EXPECT_EQ(PixelAt(button, QPoint(15, 10)), QColor(90, 0, 90));
}

TEST_F(WidgetTest, KindsSizeThemselvesFromTheirTexts) {
    Host host(QSize(600, 100));
    const QFont bold = client::theme::font_manager::instance()->Font(9);
    const QSize settings = MeasureText(bold, QStringLiteral("Settings"));

    auto* text = new GdiUITextButtonImpl(&host, 111, L"Settings");
    text->Create();
    EXPECT_EQ(text->size(), settings + QSize(4, 2));
    const QImage strip = text->Image();
    EXPECT_EQ(strip.width(), 4 * text->cellWidth);
    EXPECT_EQ(text->hotTextColor, QColor(255, 194, 14));

    auto* emphasized = new GdiUIEmphasizedButton(&host, 1, L"OK");
    emphasized->Create();
    EXPECT_EQ(emphasized->height(),
              std::max(22, MeasureText(bold, QStringLiteral("OK")).height() + 4));
    EXPECT_EQ(emphasized->width(), MeasureText(bold, QStringLiteral("OK")).width() + 16);

    auto* pill = new GdiUIPillButton(&host, 186, L"Wallpaper", 178);
    ASSERT_TRUE(pill->Create());
    const int wallpaper = MeasureText(bold, QStringLiteral("Wallpaper")).width();
    EXPECT_EQ(pill->cellWidth, 4 + 4 + 8 + 16 + wallpaper + 4);
    EXPECT_EQ(pill->size(), QSize(pill->cellWidth, 21));
    auto* wide = new GdiUIPillButton(&host, 187, L"Wallpaper", 178);
    wide->wide = 1;
    wide->Create();
    EXPECT_EQ(wide->cellWidth, pill->cellWidth + 10);

    auto* flat = new GdiUIFlatButtonImpl(&host, L"Menu");
    flat->Create();
    EXPECT_EQ(flat->GetControlId(), 117);
    EXPECT_EQ(flat->height(),
              std::max(35 + 2, MeasureText(flat->font(), QStringLiteral("Menu")).height()));

    auto* empty = new GdiUITextButtonImpl(&host, 5, L"");
    empty->Create();
    EXPECT_EQ(empty->size(), QSize(4, 2));
}

TEST_F(WidgetTest, CheckBoxTogglesOncePerCompletedClick) {
    Host host(QSize(200, 60), QColor(250, 250, 250));
    auto* box = new GdiUICheckBoxImpl(&host, 7, L"Start with the session");
    box->Create();
    box->move(10, 10);
    CommandLog log;
    log.Watch(box);
    host.ShowExposed();
    const QPoint centre(8, box->height() / 2);

    QTest::mousePress(box, Qt::LeftButton, {}, centre);
    EXPECT_EQ(box->checked, 0);  // not on the press
    QTest::mouseRelease(box, Qt::LeftButton, {}, centre);
    EXPECT_EQ(box->checked, 1);

    QTest::mousePress(box, Qt::LeftButton, {}, centre);
    QTest::mouseMove(box, QPoint(box->width() + 30, 40));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(box->width() + 30, 40));
    EXPECT_EQ(box->checked, 1);  // dragged off: no click

    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_EQ(box->checked, 0);

    // A double click is two completed clicks: two toggles, each announced.
    log.commands.clear();
    // The window system's sequence: press, release, double click, release.
    QTest::mousePress(box, Qt::LeftButton, {}, centre);
    QTest::mouseRelease(box, Qt::LeftButton, {}, centre);
    QTest::mouseDClick(box, Qt::LeftButton, {}, centre);
    QTest::mouseRelease(box, Qt::LeftButton, {}, centre);
    EXPECT_EQ(box->checked, 0);
    EXPECT_EQ(std::count(log.commands.begin(), log.commands.end(), std::make_pair(7, 0)), 2);

    box->checked = 2;
    QTest::mouseClick(box, Qt::LeftButton, {}, centre);
    EXPECT_EQ(box->checked, 2);
    EXPECT_EQ(log.commands.front(), std::make_pair(7, 2));
    EXPECT_EQ(log.commands.back(), std::make_pair(7, 0));
}

TEST_F(WidgetTest, CheckBoxShowsTheCheckedFramesOverItsParent) {
    Host host(QSize(200, 60), QColor(250, 250, 250));
    auto* box = new GdiUICheckBoxImpl(&host, 7, L"x");
    box->Create();
    host.ShowExposed();
    const QImage unchecked = box->Image();
    box->checked = 1;
    box->RenderStates(4);
    const QImage checked = box->Image();
    EXPECT_EQ(unchecked.pixelColor(unchecked.width() / 4 + 15, 0), QColor(250, 250, 250));
    // The tick of frame 5 is inside the box's middle; the unchecked box is white there.
    const int w = unchecked.width() / 4;
    const int y = unchecked.height() / 2;
    int differing = 0;
    for (int x = w + 3; x < w + 13; ++x) {
        differing += unchecked.pixelColor(x, y) != checked.pixelColor(x, y);
    }
    EXPECT_GT(differing, 0);
}

}  // namespace
