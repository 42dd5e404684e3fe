// What every overlay shares: the dialog keys the canvas hands the top overlay (Tab and Backtab
// cycle inside it, Enter gives command 1 only while its button is enabled, Escape command 2),
// and the background: the pixels under the view through its picture's transparent parts, taken
// from a larger overlay below when one encloses it, and composed again when the picture under
// it changes.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include "client/canvas_view.h"
#include "client/model.h"
#include "client/views/overlay_view.h"
#include "client_fixture.h"
#include "host/canvas_surface.h"
#include "logic/account/jobs/view_ids.h"
#include "tests/support/waits.h"

namespace {

using lumivale::test::EnsureApplication;

// A small overlay: two boxes, a button for command 1, and the commands it got.
class Panel : public Client::OverlayView {
public:
    explicit Panel(std::weak_ptr<Client::Model> model)
        : OverlayView(std::move(model), Logic::ViewId::Invite, {}, 182) {
        first = MakeBox(8, false);
        second = MakeBox(8, true);
        ok = MakeButton(1, 127);
        SetFocusWindow(first);
    }
    void Layout() override {
        OverlayView::Layout();
        Place(first, 10, 40, 100, 22);
        Place(second, 10, 70, 100, 22);
        Place(ok, 200, 40);
    }
    void Command(int id) override { commands.push_back(id); }

    QLineEdit* first;
    QLineEdit* second;
    Client::GdiUIEmphasizedButton* ok;
    std::vector<int> commands;
};

TEST(OverlayKeys, TheTopOverlayTakesTheDialogKeys) {
    EnsureApplication();
    auto model = std::make_shared<Client::Model>();
    auto controller = std::make_shared<Logic::Controller>(model);
    Client::CanvasView canvas(model, controller);
    canvas.resize(640, 480);
    auto* panel = new Panel(model);
    canvas.SetOverlay(Client::Overlay::Invite, panel);
    canvas.show();
    canvas.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas, lumivale::test::kHangGuardMs));
    ASSERT_TRUE(lumivale::test::PumpUntil([&] { return canvas.isActiveWindow(); }));
    model->OpenWindow(Logic::ViewId::Invite);
    ASSERT_TRUE(panel->isVisible());
    ASSERT_TRUE(panel->first->hasFocus());
    const auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
    press(Qt::Key_Tab);
    EXPECT_TRUE(panel->second->hasFocus());
    press(Qt::Key_Tab);
    EXPECT_TRUE(panel->ok->hasFocus());
    press(Qt::Key_Tab);
    EXPECT_TRUE(panel->first->hasFocus()) << "the focus stays inside the overlay";
    press(Qt::Key_Backtab);
    EXPECT_TRUE(panel->ok->hasFocus());
    panel->first->setFocus();
    press(Qt::Key_Return);
    panel->ok->setEnabled(false);
    press(Qt::Key_Enter);
    press(Qt::Key_Escape);
    EXPECT_EQ(panel->commands, (std::vector<int>{1, 2})) << "Enter obeys the disabled button";
    model->CloseWindow(Logic::ViewId::Invite);
    press(Qt::Key_Escape);
    EXPECT_EQ(panel->commands.size(), 2u) << "no overlay open: no dialog keys";
}

// A widget that paints itself one colour.
class Painted : public Client::ComponentView {
public:
    explicit Painted(QColor colour) : ComponentView({}, 1, {}), colour_(colour) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }

private:
    QColor colour_;
};

TEST(OverlayBackground, ShowsThePixelsUnderItThroughThePicturesTransparentCorners) {
    EnsureApplication();
    auto model = std::make_shared<Client::Model>();
    Painted parent(QColor(200, 0, 0));
    parent.resize(600, 400);
    Panel view(model);
    view.setParent(&parent);
    view.Layout();
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent, lumivale::test::kHangGuardMs));
    Client::ViewManager::instance()->SetOpenCount(1);
    const QImage shot = view.grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(200, 0, 0)) << "the rounded corner shows the parent";
    const QColor inside = shot.pixelColor(view.width() / 2, view.height() - 6);
    EXPECT_GT(inside.red() + inside.green() + inside.blue(), 600) << "the light panel";
    EXPECT_EQ(view.pos(), QPoint((600 - view.width()) / 2, (400 - view.height()) / 2));

    // With two overlays open, a view inside a larger visible one below takes that one's pixels;
    // one of the same rectangle takes the parent's.
    Painted below(QColor(0, 0, 200));
    below.setParent(&parent);
    below.setGeometry(view.geometry().adjusted(-10, -10, 10, 10));
    below.stackUnder(&view);
    below.show();
    Client::ViewManager::instance()->SetOpenCount(2);
    view.hide();
    view.show();
    EXPECT_EQ(view.BackgroundReference(), &below);
    EXPECT_EQ(view.grab().toImage().pixelColor(0, 0), QColor(0, 0, 200));
    below.setGeometry(view.geometry());
    EXPECT_EQ(view.BackgroundReference(), &parent);
    Client::ViewManager::instance()->SetOpenCount(0);
}

// A canvas whose picture is one colour, as a test sets it.
class ColouredCanvas : public Client::CanvasView {
public:
    using CanvasView::CanvasView;
    QPixmap PixelsUnder(const QWidget* child) const override {
        QPixmap pixels(child->size());
        pixels.fill(colour);
        return pixels;
    }
    QColor colour = Qt::red;
};

// A new picture on the canvas under an open overlay (the blank canvas after a sign-out) shows in
// the overlay's corners: they never keep the last slide.
TEST(OverlayBackground, TheCornersFollowANewPictureUnderTheOverlay) {
    EnsureApplication();
    auto model = std::make_shared<Client::Model>();
    auto controller = std::make_shared<lumivale::test::RecordingController>(model);
    ColouredCanvas canvas(model, controller);
    canvas.resize(600, 400);
    auto* view = new Panel(model);
    canvas.SetOverlay(Client::Overlay::Invite, view);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    const auto corner = [view] { return view->grab().toImage().pixelColor(0, 0); };
    const auto newPicture = [&](const QColor& colour) {
        canvas.colour = colour;
        canvas.Surface()->DrawFrame();      // the surface draws its new picture
        QCoreApplication::processEvents();  // what the new frame queued for the overlays
    };
    // While an account plays, an open overlay keeps the frame it opened over.
    model->Fire(Logic::Event::AccountLogInSucceeded(L"ann@example.org"));
    model->OpenWindow(Logic::ViewId::Invite);
    ASSERT_EQ(canvas.OpenCount(), 1U);
    EXPECT_EQ(corner(), QColor(Qt::red));
    newPicture(Qt::green);
    EXPECT_EQ(corner(), QColor(Qt::red)) << "a frame of the same account";
    // Signed out: the slide has gone, and each next picture shows in the corners of the overlay
    // already composed over the one before.
    model->Fire(Logic::Event::AccountLogOutSucceeded());
    model->OpenWindow(Logic::ViewId::Invite);
    ASSERT_EQ(canvas.OpenCount(), 1U);
    ASSERT_EQ(corner(), QColor(Qt::green)) << "composed over the picture it opened on";
    for (const QColor colour : {QColor(Qt::blue), QColor(Qt::yellow)}) {
        newPicture(colour);
        EXPECT_EQ(corner().name().toStdString(), colour.name().toStdString());
    }
    model->CloseAllWindows();
}

}  // namespace
