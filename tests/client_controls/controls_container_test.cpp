// The control container's own row arithmetic with controls of known sizes in a bar of known
// size; then the separator, the animation strip, the host control and the photo picker.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include "client/controls/container.h"
#include "client/controls/drawing.h"
#include "client/controls/photo_picker.h"
#include "client/controls/small_controls.h"
#include "tests/client_controls/controls_fixture.h"
#include "tests/support/waits.h"

namespace {

using namespace Client;
using testsupport::Host;
using testsupport::WidgetTest;

// A control that only remembers where it was put.
class FakeControl : public UIControlImpl {
public:
    // The rectangle starts at the origin, so a control that was never laid out still reads {0, 0,
    // w, h}.
    FakeControl(int w, int h) : rect_{0, 0, w, h} {}
    // The comma counts the call and then reports success, which lets a test see how often the
    // container created the control.
    bool Create() override { return ++created, true; }
    void Destroy() override {}
    Rect GetWindowRect() const override { return rect_; }
    Rect GetClientRect() const override { return {0, 0, rect_.Width(), rect_.Height()}; }
    void SetRect(const Rect& r) override {
        // An empty rectangle only moves the control: its left and top are taken and the present
        // size is kept. A rectangle with an area replaces the old one whole.
        rect_ =
            r.IsEmpty() ? Rect{r.left, r.top, r.left + rect_.Width(), r.top + rect_.Height()} : r;
        // Being placed counts as being shown, so a laid-out control reads as visible even without
        // a call of Show.
        shown = true;
    }
    void Enable(bool e) override { enabled = e; }
    bool IsEnabled() const override { return enabled; }
    void Show(bool s) override { shown = s; }
    bool IsVisible() const override { return shown; }

    Rect rect_;
    int created = 0;
    bool enabled = false;
    bool shown = false;
};

// A container over a fake area, with helpers that keep the wrappers so that a test can look one
// up, remove it or change its id later.
struct Bar {
    Bar(int w, int h, int horizontal, int vertical, int gap)
        : area(std::make_shared<FakeControl>(w, h)), container(area.get(), horizontal, vertical) {
        // The gap is the first padding value and follows each control in the row; the second one
        // stays 2 in these tests.
        container.SetPadding({gap, 2});
    }
    // Wraps a new fake as a button, adds it and returns the fake itself, because the tests read
    // the resulting position and state from it and not from the wrapper.
    std::shared_ptr<FakeControl> Add(int w, int h) {
        auto control = std::make_shared<FakeControl>(w, h);
        wrappers.push_back(MakeUIButton(control.get()));
        container.Add(wrappers.back());
        return control;
    }
    // Declared before the container, because members are initialised in this order and the
    // container is built from area.get(). It is also destroyed after the container.
    std::shared_ptr<FakeControl> area;
    UIContainer container;
    std::vector<std::shared_ptr<UIButton>> wrappers;
};

// Each control takes its width plus one gap, the last one too: 60+2 + 5+2 + 60+2 = 131. The row
// therefore starts at 400 - 131 = 269 and its last control ends at 398.
TEST(Container, RightAlignedRowEndsOneGapBeforeTheEdge) {
    Bar bar(400, 48, UIContainer::kRight, UIContainer::kAreaCentre, 2);
    auto a = bar.Add(60, 21);
    auto b = bar.Add(5, 15);
    auto c = bar.Add(60, 21);
    EXPECT_EQ(bar.container.GetPreferredSize(), std::make_pair(131, 21));
    EXPECT_EQ(a->rect_.left, 269);
    EXPECT_EQ(b->rect_.left, 331);
    EXPECT_EQ(c->rect_.left, 338);
    EXPECT_EQ(c->rect_.right, 398);
    EXPECT_EQ(a->rect_.top, 14);  // 24 - 10
    // Each control is centred by its own height, not the row's, and the half is rounded down: 15 /
    // 2 = 7, so the top is 17.
    EXPECT_EQ(b->rect_.top, 24 - 7);
    // The content rectangle includes the trailing gap, so it reaches 400 although the last control
    // ends at 398.
    EXPECT_EQ(bar.container.GetContentRect(), (Rect{269, 14, 400, 35}));
    // The fake starts disabled and hidden with no Create call, so these two checks show what
    // adding it did.
    EXPECT_EQ(a->created, 1);
    EXPECT_TRUE(a->enabled && a->shown);
}

// The taller neighbour of 25 shows that the row's height does not shift the small control in the
// centred and bottom cases: 24 - 21 / 2 = 14, and 48 - 21 = 27.
TEST(Container, VerticalAlignments) {
    struct Case {
        int vertical;
        int top;
        int bottom;
    };
    for (const Case c : {Case{0, 2, 23}, Case{1, 14, 35}, Case{2, 27, 48}}) {
        Bar bar(400, 48, UIContainer::kLeft, c.vertical, 8);
        auto big = bar.Add(10, 25);
        auto small = bar.Add(10, 21);
        EXPECT_EQ(small->rect_.top, c.top) << c.vertical;
        EXPECT_EQ(small->rect_.bottom, c.bottom) << c.vertical;
        // The first control is 10 wide and starts at 0, so the second one starts at 10 + 8.
        EXPECT_EQ(small->rect_.left, 18);
    }
}

// The trailing gap counts as part of the row when it is centred: 92 + 8 = 100 is placed at 150, so
// the control itself spans 150 to 242.
TEST(Container, CentredRowSitsHalfAGapLeftOfTheCentre) {
    Bar bar(400, 30, UIContainer::kCentre, UIContainer::kAreaCentre, 8);
    auto a = bar.Add(92, 20);
    EXPECT_EQ(a->rect_.left, (400 - 100) / 2);
    EXPECT_EQ(a->rect_.right, 242);  // centre 196, not 200
}

// Covers both directions of reflow: in a left row the controls after the change move, in a right
// row those before it.
TEST(Container, InsertAndRemoveMoveTheOthersByWidthPlusGap) {
    Bar left(400, 30, UIContainer::kLeft, UIContainer::kAreaCentre, 8);
    auto a = left.Add(50, 20);
    auto b = left.Add(30, 20);
    auto first = std::make_shared<FakeControl>(40, 20);
    auto wrapper = MakeUIControl(first.get());
    EXPECT_TRUE(left.container.Insert(0, wrapper));
    // A wrapper that is already in the row is refused, and the positions checked below are those
    // of a single insertion.
    EXPECT_FALSE(left.container.Insert(0, wrapper));
    EXPECT_EQ(first->rect_.left, 0);
    // The new control takes 40 + 8, so this one starts at 48 and the next at 48 + 50 + 8 = 106.
    EXPECT_EQ(a->rect_.left, 48);
    EXPECT_EQ(b->rect_.left, 106);
    EXPECT_EQ(left.container.GetAt(0), wrapper);
    // Three controls have the indexes 0 to 2; an index past the end gives null.
    EXPECT_EQ(left.container.GetAt(3), nullptr);

    Bar right(400, 30, UIContainer::kRight, UIContainer::kAreaCentre, 2);
    auto x = right.Add(60, 20);
    auto y = right.Add(20, 20);
    auto z = right.Add(60, 20);
    // Both positions are read before the removal, since the fakes are moved in place.
    const int zLeft = z->rect_.left;
    const int xLeft = x->rect_.left;
    EXPECT_TRUE(right.container.Remove(right.wrappers[1]));
    EXPECT_FALSE(right.container.Remove(right.wrappers[1]));
    EXPECT_EQ(z->rect_.left, zLeft);
    // The row shrinks from 146 to 124, so its start goes from 254 to 276, while the last control
    // stays at 338.
    EXPECT_EQ(x->rect_.left, xLeft + 20 + 2);
    EXPECT_EQ(right.container.Count(), 2);
}

TEST(Container, FindShowAndEnable) {
    Bar bar(400, 30, UIContainer::kLeft, UIContainer::kAreaCentre, 8);
    auto a = bar.Add(50, 20);
    auto b = bar.Add(50, 20);
    EXPECT_EQ(bar.container.Find(0), bar.wrappers[0]);  // ids start at 0
    // The id is changed after the control was added, and Find has to match the new one.
    bar.wrappers[1]->SetId(187);
    EXPECT_EQ(bar.container.Find(187), bar.wrappers[1]);
    EXPECT_EQ(bar.container.Find(5), nullptr);
    bar.container.Enable(false);
    EXPECT_FALSE(a->enabled || b->enabled);
    // Hiding the container hides its area as well as the controls in it.
    bar.container.Show(false);
    EXPECT_FALSE(a->shown || b->shown || bar.area->shown);
    bar.container.Clear();
    EXPECT_EQ(bar.container.Count(), 0);
    // With no controls there is no trailing gap either, so the preferred size is zero both ways.
    EXPECT_EQ(bar.container.GetPreferredSize(), std::make_pair(0, 0));
}

// A width of zero is enough for the area to count as empty, even with a height of 30. The control
// keeps the rectangle it was made with and the content rectangle stays at its default.
TEST(Container, EmptyAreaLaysNothingOut) {
    Bar bar(0, 30, UIContainer::kLeft, UIContainer::kAreaCentre, 8);
    auto a = bar.Add(50, 20);
    EXPECT_EQ(a->rect_, (Rect{0, 0, 50, 20}));
    EXPECT_EQ(bar.container.GetContentRect(), Rect{});
}

TEST_F(WidgetTest, AnimationStripLoopsOverItsFramesAndResnapshotsAfterAMove) {
    Host host(QSize(200, 80), QColor(0, 0, 120));
    GdiUIAnimateImpl animate;
    animate.Create(&host, {2, 10, 46, 55}, 1);
    animate.SetBitmap(LoadImageResource(161));
    // The picture is 792 wide and a frame is 44, the width of the rectangle given to Create (46 -
    // 2), which makes 18 frames numbered 0 to 17.
    EXPECT_EQ(animate.FrameCount(), 18);
    EXPECT_EQ(animate.FrameSize(), QSize(44, 45));
    EXPECT_FALSE(animate.isVisible());
    // Ticks by hand, without the timer, so the frame number is exact: 17 ticks lead from frame 0
    // to the last, and one more wraps to 0.
    for (int i = 0; i < 17; ++i) {
        animate.Tick();
    }
    EXPECT_EQ(animate.CurrentFrame(), 17);
    animate.Tick();
    EXPECT_EQ(animate.CurrentFrame(), 0);
    animate.show();
    host.ShowExposed();
    // The frame is transparent in this corner, so the pixel read is the host's colour behind it.
    EXPECT_EQ(testsupport::PixelAt(&animate, QPoint(0, 0)), QColor(0, 0, 120));
    QPalette p = host.palette();
    p.setColor(QPalette::Window, QColor(120, 0, 0));
    host.setPalette(p);
    // Qt sends no move event for an unchanged position, so x goes from 2 to 3; the strip then has
    // to show the host's new colour.
    animate.move(3, 10);
    EXPECT_EQ(testsupport::PixelAt(&animate, QPoint(0, 0)), QColor(120, 0, 0));
    animate.StartTimer(20);
    // IsRunning tells whether the animation is switched on, IsTicking whether its timer is active
    // at the moment. The two differ while the strip is hidden.
    EXPECT_TRUE(animate.IsRunning());
    EXPECT_TRUE(animate.IsTicking());
    // Hidden with its window, the animation stays on but its timer stops until it shows again.
    host.hide();
    EXPECT_TRUE(animate.IsRunning());
    EXPECT_FALSE(animate.IsTicking());
    host.show();
    EXPECT_TRUE(animate.IsTicking());
    animate.StopTimer();
    EXPECT_FALSE(animate.IsTicking());
    // After StopTimer, hiding and showing the window must not bring the timer back.
    host.hide();
    host.show();
    EXPECT_FALSE(animate.IsRunning());
    EXPECT_FALSE(animate.IsTicking());
    // Started while hidden, it ticks from when it shows.
    animate.hide();
    animate.StartTimer(20);
    EXPECT_FALSE(animate.IsTicking());
    animate.show();
    EXPECT_TRUE(animate.IsTicking());
    animate.StopTimer();
    // A Qt parent deletes the children it still has, and the strip is a stack object, so it must
    // have left the host before the host goes.
    animate.setParent(nullptr);
}

// Unlike the animation strip, the separator keeps the background it first took, even after the
// host's colour has changed and it has been moved.
TEST_F(WidgetTest, SeparatorKeepsItsFirstSnapshotAndPictureSize) {
    Host host(QSize(200, 80), QColor(0, 0, 120));
    auto* separator = new GdiUIButtonSeparatorImpl(&host);
    separator->Create();
    EXPECT_EQ(separator->size(), QSize(25, 15));
    host.ShowExposed();
    EXPECT_EQ(testsupport::PixelAt(separator, QPoint(0, 0)), QColor(0, 0, 120));
    QPalette p = host.palette();
    p.setColor(QPalette::Window, QColor(120, 0, 0));
    host.setPalette(p);
    // A rectangle without area moves the separator and leaves its size alone, as the next check
    // shows.
    separator->SetRect({40, 10, 40, 10});
    EXPECT_EQ(separator->size(), QSize(25, 15));
    EXPECT_EQ(testsupport::PixelAt(separator, QPoint(0, 0)), QColor(0, 0, 120));
}

// The control reports itself enabled and visible even though its window is neither, so these two
// answers are not read from the window.
TEST_F(WidgetTest, HostControlStandsForItsWindow) {
    Host host(QSize(200, 80));
    QWidget bar(&host);
    bar.setGeometry(0, 0, 150, 48);
    bar.setEnabled(false);
    bar.hide();
    GdiUIContainerImpl control(&bar);
    EXPECT_TRUE(control.IsEnabled());
    EXPECT_TRUE(control.IsVisible());
    EXPECT_EQ(control.GetClientRect(), (Rect{0, 0, 150, 48}));
    control.SetRect({5, 6, 5, 6});
    // QRect takes x, y, width and height, while Rect takes four edges: the window moved to (5, 6)
    // and kept its 150 by 48.
    EXPECT_EQ(bar.geometry(), QRect(5, 6, 150, 48));
    // The host was never shown, so isVisible would be false here; isVisibleTo asks whether the bar
    // would appear along with the host.
    EXPECT_TRUE(bar.isVisibleTo(&host));
}

// The names the shown dialog lists in its folder (enabled entries only).
QStringList ListedNames(QFileDialog& dialog) {
    QStringList names;
    // This is the object name inside Qt's own dialog. If there is no such view, the result is an
    // empty list and the caller's comparison fails instead of crashing.
    auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
    if (view == nullptr || view->model() == nullptr) {
        return names;
    }
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row) {
        const QModelIndex index = view->model()->index(row, 0, root);
        if (index.flags() & Qt::ItemIsEnabled) {
            names.push_back(index.data().toString());
        }
    }
    // Sorting makes the result independent of the order in which the view shows the files.
    names.sort();
    return names;
}

TEST_F(WidgetTest, PhotoPickerOpensInItsFolderAndListsJpegFilesOfAnyCaseFirst) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Four spellings of the wanted suffix, one other picture type, and a name in which .jpg is not
    // the last suffix.
    for (const char* name : {"a.jpg", "b.JPEG", "c.Jpg", "d.jpeg", "e.png", "f.jpg.txt"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        // The files stay empty, so the dialog can only tell them apart by name.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The pointer turns null if the dialog is deleted elsewhere, and the delete at the end then
    // does nothing.
    const QPointer<QFileDialog> dialog = MakePhotoPicker(nullptr, folder.path());
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    // Both sides are made canonical because the temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(folder.path()).canonicalPath());
    EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("JPEG Files"));
    dialog->show();
    const QStringList jpeg{"a.jpg", "b.JPEG", "c.Jpg", "d.jpeg"};
    // The dialog's file model reads the folder in the background, so the list is polled until it
    // matches or the time runs out.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return ListedNames(*dialog) == jpeg; }, lumivale::test::kHangGuardMs))
        << ListedNames(*dialog).join(' ').toStdString();

    // The last filter lets every file through, so the two names refused before join the four.
    dialog->selectNameFilter(PhotoPickerFilters().back());
    const QStringList all = jpeg + QStringList{"e.png", "f.jpg.txt"};
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return ListedNames(*dialog) == all; }, lumivale::test::kHangGuardMs))
        << ListedNames(*dialog).join(' ').toStdString();
    // The dialog was made without a parent, so nothing else deletes it.
    delete dialog.data();
}

// Names typed into the picker's name box under the "JPEG Files" filter: the dialog itself gives
// back only those its filter shows; the picker gives back every name, so that each is added or
// refused by name.
TEST_F(WidgetTest, PhotoPickerGivesBackEveryTypedName) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The files must exist, since a dialog that picks existing files does not accept names it
    // cannot find.
    for (const char* name : {"a.jpg", "b.JPEG", "e.png", "g.gif"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Quoted names are split into one entry each; text without quotes is one name even with a
    // space in it, and blanks alone give none.
    EXPECT_EQ(TypedNames(QStringLiteral("\"a.jpg\" \"e.png\"")), (QStringList{"a.jpg", "e.png"}));
    EXPECT_EQ(TypedNames(QStringLiteral("one name.gif")), QStringList{"one name.gif"});
    EXPECT_TRUE(TypedNames(QStringLiteral("  ")).isEmpty());

    const QPointer<QFileDialog> dialog = MakePhotoPicker(nullptr, folder.path());
    dialog->show();
    auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(box, nullptr);
    box->setText(QStringLiteral("\"a.jpg\" \"e.png\" \"g.gif\" \"b.JPEG\""));
    // QFileDialog::accept is protected, so it is called by name through the meta-object. Within
    // one thread the call is direct and the result is set when it returns.
    QMetaObject::invokeMethod(dialog.data(), "accept");
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    const QDir in(folder.path());
    QStringList chosen;
    for (const QString& path : ChosenFiles(*dialog)) {
        // The paths are made relative to the folder so that they compare with the bare names typed
        // above.
        chosen.push_back(in.relativeFilePath(path));
    }
    chosen.sort();
    EXPECT_EQ(chosen, (QStringList{"a.jpg", "b.JPEG", "e.png", "g.gif"}));
    delete dialog.data();
}

}  // namespace
