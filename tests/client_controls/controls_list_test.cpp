// The owner-drawn list with a small owner of three columns (text, check box, link): geometry and
// hit tests, scrolling, selection by real mouse and keyboard input, the notifications, and the
// selection look by its pixels.
#include <QScrollBar>
#include <QWheelEvent>
#include <array>

#include "client/controls/list.h"
#include "tests/client_controls/controls_fixture.h"

namespace {

using namespace Client;
using testsupport::Host;
using testsupport::WidgetTest;

// The list calls its owner's functions through the template parameter, so the class passes itself
// and is list and data source in one. The functions below are found by name at compile time and
// need no virtual.
class TestList : public GdiUIListImpl<TestList> {
public:
    // The list keeps no copy of this and is not told when it changes; a test that adds rows calls
    // UpdateScrollBars itself. The second text of a row is the check box state, "true" or "false".
    std::vector<std::array<QString, 3>> rows;
    bool single = false;
    // The row whose check box and link are disabled; -1 matches no row.
    int disabledRow = -1;

    // Sets the selection mode, colours and columns before Initialize. The widths add up to 220,
    // and the tests' x positions follow from them: the columns start at 0, 100 and 140.
    bool InitList() {
        SetSingleSelection(single);
        Colours().background = Qt::white;
        Colours().text = Colours().selectedText = Qt::black;
        AddColumn(QStringLiteral("Name"), 100);
        AddColumn(QStringLiteral("On"), 40);
        AddColumn(QStringLiteral("Action"), 80);
        return Initialize();
    }
    int GetItemCount() { return static_cast<int>(rows.size()); }
    QString GetItemText(int row, int column) {
        return rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    }
    // The check box toggles through this function, so a test sees the new state in rows.
    void SetItemText(int row, int column, const QString& text) {
        rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = text;
    }
    int GetCellType(int, int column) {
        return column == 1 ? CellKind::kCheckBox : (column == 2 ? CellKind::kLink : 0);
    }
    // The name column of the disabled row stays normal, so the row can still be selected.
    int GetCellStyle(int row, int column) {
        return row == disabledRow && column != 0 ? CellStyle::kDisabled : 0;
    }
};

// One recorded notification. A row or column of -1 means that the event has none; the defaulted
// comparison lets whole vectors be compared.
struct Notice {
    int code, row, column;
    bool operator==(const Notice&) const = default;
};

class ListTest : public WidgetTest {
protected:
    // Builds the host and the list with a given number of rows and room for visibleRows of them.
    // It is called by each test and not from SetUp, because the sizes differ from test to test.
    void Make(int rows, int visibleRows, bool single = false) {
        host = std::make_unique<Host>(QSize(400, 400));
        list = std::make_unique<TestList>();
        // Set before Create, because InitList reads it while the list is being set up.
        list->single = single;
        for (int i = 0; i < rows; ++i) {
            list->rows.push_back(
                {QStringLiteral("r%1").arg(i), QStringLiteral("true"), QStringLiteral("remove")});
        }
        ASSERT_TRUE(list->Create(host.get(), {0, 0, 300, 100}, 189));
        // The row height is known only once the list exists, so the list is created at a
        // provisional size and resized below.
        rh = list->RowHeight();
        ASSERT_GT(rh, 0);
        // Room for the header and that many rows, no horizontal bar (220 wide columns).
        list->setGeometry(0, 0, 300, rh * (visibleRows + 1));
        list->show();
        list->UpdateScrollBars();
        // Connected after the set-up, so that only notifications caused by the test itself are
        // recorded.
        QObject::connect(list.get(), &GdiUIListCore::Notify, [this](const GdiUIListNotify& n) {
            EXPECT_EQ(n.controlId, 189);
            notices.push_back({n.code, n.row, n.column});
        });
        host->ShowExposed();
    }
    // The list goes first because it is the host's child: a host deleted earlier would delete the
    // list too, and the unique_ptr would then delete it again. A second call finds null pointers
    // and does nothing.
    void TearDown() override {
        list.reset();
        host.reset();
    }
    // Mouse events go to the viewport, where the cells are drawn; key events are sent to the list
    // itself.
    QWidget* View() { return list->viewport(); }
    // The middle of a cell (header row counted).
    QPoint Cell(int visibleRow, int column) {
        // The middles of the three columns: 0 to 100, 100 to 140 and 140 to 220.
        const int x[] = {50, 120, 180};
        // Counts rows as they appear on screen, so after scrolling it is not the item's index. The
        // 1 skips the header, which is as high as a row.
        return {x[column], rh * (visibleRow + 1) + rh / 2};
    }
    // Returns the recorded notifications and leaves the log empty; called on its own, it discards
    // what came before.
    std::vector<Notice> Taken() { return std::exchange(notices, {}); }
    std::set<int> Selected() { return list->Selection(); }

    std::unique_ptr<Host> host;
    std::unique_ptr<TestList> list;
    std::vector<Notice> notices;
    int rh = 0;
};

constexpr int kSel = ListNotify::kSelectionChanged;
constexpr int kUp = ListNotify::kLeftUp;

TEST_F(ListTest, FirstVisibleRowRoundsTheScrollPositionHalfUp) {
    Make(20, 5);
    struct Case {
        double rows;
        int first;
    };
    // A row scrolled halfway out no longer counts as first: 1.5 rows give row 2, while 1.4 gives 1
    // and 3.49 gives 3.
    for (const Case c : {Case{1.5, 2}, Case{1.4, 1}, Case{0, 0}, Case{3.49, 3}}) {
        list->verticalScrollBar()->setValue(static_cast<int>(c.rows * rh));
        EXPECT_EQ(list->GetFirstVisibleRow(), c.first) << c.rows;
        // The point just under the header must hit the same row, so hit testing and the first
        // visible row have to round alike.
        const CellHit hit = list->HitTestCell(QPoint(10, rh + 1));
        EXPECT_EQ(hit.row, c.first) << c.rows;
    }
}

TEST_F(ListTest, HitTestsAtBordersAndDividers) {
    Make(3, 5);
    struct Case {
        QPoint at;
        bool found;
        int row, column;
    };
    // The pixels at x = 0 and x = 100 are border and divider and belong to no cell; 101 is already
    // the second column. With three rows the cells end at 4 * rh, so a point below that finds
    // nothing, nor does one in the header.
    const Case cells[] = {
        {{50, rh + 1}, true, 0, 0},      {{100, rh + 1}, false, -1, -1},
        {{101, rh + 1}, true, 0, 1},     {{0, rh + 1}, false, -1, -1},
        {{50, rh - 1}, false, -1, -1},   {{50, 4 * rh + 1}, false, -1, -1},
        {{219, rh * 3 + 2}, true, 2, 2},
    };
    for (const auto& c : cells) {
        const CellHit hit = list->HitTestCell(c.at);
        EXPECT_EQ(hit.found, c.found) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(hit.row, c.row) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(hit.column, c.column) << c.at.x() << "," << c.at.y();
    }
    // The divider after the first column can be caught up to 4 pixels past its edge at 100: 104
    // still counts for column 0 with the divider flag set, 105 is plain column 1.
    EXPECT_EQ(list->HitTestHeader({104, 2}).flags & 1, 1);
    EXPECT_EQ(list->HitTestHeader({104, 2}).column, 0);
    EXPECT_EQ(list->HitTestHeader({105, 2}).flags, 0);
    EXPECT_EQ(list->HitTestHeader({105, 2}).column, 1);
    EXPECT_FALSE(list->HitTestHeader({50, rh + 1}).found);
    list->HideHeader();
    EXPECT_FALSE(list->HitTestHeader({50, 2}).found);
    // Without the header the rows move up, so a point at the very top is in row 0.
    EXPECT_EQ(list->HitTestCell({50, 1}).row, 0);
}

TEST_F(ListTest, VerticalBarOnlyWhenARowDoesNotFit) {
    Make(5, 5);
    EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
    list->rows.push_back({QStringLiteral("r5"), QStringLiteral("false"), QString()});
    // The list does not watch the vector, so the sixth row counts only after this call.
    list->UpdateScrollBars();
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
}

// The giving column ("Name", 100 of the 220 the columns take) is shown as wide as the other
// columns (120) leave of the viewport, never wider than its own width nor narrower than its least
// (30); the columns after it start where it ends.
TEST_F(ListTest, TheGivingColumnTakesWhatTheOthersLeave) {
    Make(1, 3);  // room under the row for the horizontal bar of the narrowest cases
    list->SetGivingColumn(0, 30);
    // The frame's width is added to each case's size, so that the viewport gets exactly the width
    // wanted.
    const int frame = list->width() - list->viewport()->width();
    struct Case {
        int viewport, shown;
    };
    // At 190 the column gets 190 - 120 = 70. At 300 there would be 180, but its own width caps it
    // at 100; at 100 nothing is left and the least width of 30 holds.
    for (const Case c : {Case{300, 100}, Case{220, 100}, Case{190, 70}, Case{151, 31},
                         Case{150, 30}, Case{100, 30}}) {
        SCOPED_TRACE(c.viewport);
        list->resize(c.viewport + frame, list->height());
        ASSERT_EQ(list->viewport()->width(), c.viewport);
        EXPECT_EQ(list->GetShownColumnWidth(0), c.shown);
        EXPECT_EQ(list->GetShownColumnWidth(1), 40) << "another column never gives way";
        Rect second;
        ASSERT_TRUE(list->GetHeaderCellRect(1, second));
        EXPECT_EQ(second.left, c.shown);
    }
    // Column -1 switches giving off, and the full 100 comes back although the viewport is still
    // only 100 wide.
    list->SetGivingColumn(-1, 0);
    EXPECT_EQ(list->GetShownColumnWidth(0), 100) << "none gives way";
}

TEST_F(ListTest, ClicksSelectAndNotifyOnlyOnChange) {
    Make(6, 6);
    // The selection change is reported before the button's release. A second click on the same row
    // changes nothing and reports the release alone.
    QTest::mouseClick(View(), Qt::LeftButton, {}, Cell(1, 0));
    EXPECT_EQ(Taken(), (std::vector<Notice>{{kSel, 1, 0}, {kUp, 1, 0}}));
    QTest::mouseClick(View(), Qt::LeftButton, {}, Cell(1, 0));
    EXPECT_EQ(Taken(), (std::vector<Notice>{{kUp, 1, 0}}));

    QTest::mouseClick(View(), Qt::LeftButton, Qt::ControlModifier, Cell(3, 0));
    EXPECT_EQ(Selected(), (std::set<int>{1, 3}));
    // A change made with Control held is reported without a column, unlike one made by a plain
    // click.
    EXPECT_EQ(Taken().front(), (Notice{kSel, 3, -1}));
    QTest::mouseClick(View(), Qt::LeftButton, Qt::ShiftModifier, Cell(5, 0));
    // Control-click made row 3 the anchor. Shift-click selects from the anchor to the clicked row
    // and drops what lay outside, here row 1.
    EXPECT_EQ(Selected(), (std::set<int>{3, 4, 5}));
    QTest::mouseClick(View(), Qt::LeftButton, Qt::ShiftModifier, Cell(2, 0));
    EXPECT_EQ(Selected(), (std::set<int>{2, 3}));  // the anchor stays at 3
    EXPECT_EQ(list->AnchorRow(), 3);
    Taken();
    QTest::mouseClick(View(), Qt::LeftButton, Qt::ControlModifier, Cell(2, 0));
    EXPECT_EQ(Selected(), (std::set<int>{3}));
    // Taking a row out of the selection with Control sends no selection notice, only the release.
    EXPECT_EQ(Taken(), (std::vector<Notice>{{kUp, 2, 0}}));

    // Removing row 2 made it the anchor.
    QTest::mouseClick(View(), Qt::LeftButton, Qt::ShiftModifier, Cell(5, 0));
    Taken();
    QTest::mousePress(View(), Qt::LeftButton, {}, Cell(4, 0));
    EXPECT_EQ(Selected(), (std::set<int>{2, 3, 4, 5}));  // waits for the release
    QTest::mouseRelease(View(), Qt::LeftButton, {}, Cell(4, 0));
    EXPECT_EQ(Selected(), (std::set<int>{4}));
    // Pressing on a row that is already selected leaves the group alone; the release reduces it to
    // that row, reporting the change first.
    EXPECT_EQ(Taken(), (std::vector<Notice>{{kSel, 4, 0}, {kUp, 4, 0}}));
}

// With single selection the modifiers add nothing: Control selects the one row and reports its
// column like a plain click, and Shift makes no range.
TEST_F(ListTest, SingleSelectionControlClickSelectsAndNotifies) {
    Make(4, 4, true);
    QTest::mouseClick(View(), Qt::LeftButton, {}, Cell(0, 0));
    Taken();
    QTest::mouseClick(View(), Qt::LeftButton, Qt::ControlModifier, Cell(2, 0));
    EXPECT_EQ(Selected(), (std::set<int>{2}));
    EXPECT_EQ(Taken().front(), (Notice{kSel, 2, 0}));
    QTest::mouseClick(View(), Qt::LeftButton, Qt::ShiftModifier, Cell(3, 0));
    EXPECT_EQ(Selected(), (std::set<int>{3}));
}

TEST_F(ListTest, KeysMoveTheSelectionAndScrollItIntoView) {
    Make(20, 5);
    QTest::mouseClick(View(), Qt::LeftButton, {}, Cell(0, 0));
    Taken();
    QTest::keyClick(list.get(), Qt::Key_Down);
    EXPECT_EQ(Selected(), (std::set<int>{1}));
    EXPECT_EQ(Taken(), (std::vector<Notice>{{kSel, 1, 0}}));
    QTest::keyClick(list.get(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), (std::set<int>{1, 2}));
    QTest::keyClick(list.get(), Qt::Key_End);
    EXPECT_EQ(Selected(), (std::set<int>{19}));
    // Five of the 20 rows fit, so with row 19 at the bottom the first one is 20 - 5 = 15.
    EXPECT_EQ(list->GetFirstVisibleRow(), 15);  // the last whole row at the bottom
    Taken();
    QTest::keyClick(list.get(), Qt::Key_Down);
    // On the last row Down has nowhere to go, and an unchanged selection sends no notice.
    EXPECT_TRUE(Taken().empty());
    QTest::keyClick(list.get(), Qt::Key_Home);
    EXPECT_EQ(list->GetFirstVisibleRow(), 0);
    QTest::keyClick(list.get(), Qt::Key_PageDown);
    // From row 0 a page leads to the last row that is wholly visible, 0 + 5 - 1 = 4.
    EXPECT_EQ(Selected(), (std::set<int>{4}));
    QTest::keyClick(list.get(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(Selected(), (std::set<int>{4}));  // the focus moves without selecting
}

TEST_F(ListTest, WheelNotchScrollsThreeRowsWithinTheRange) {
    Make(20, 5);
    // The count of 3 below depends on this setting, so it is checked first.
    ASSERT_EQ(list->WheelScrollLines(), 3);
    // An angle of 120 is one notch of a usual wheel; the negative sign turns it towards the user
    // and scrolls down.
    QWheelEvent down(QPointF(50, 50), View()->mapToGlobal(QPointF(50, 50)), QPoint(),
                     QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(View(), &down);
    EXPECT_EQ(list->GetFirstVisibleRow(), 3);
    for (int i = 0; i < 10; ++i) {
        QApplication::sendEvent(View(), &down);
    }
    // Eleven notches would be 33 rows, but the range ends at 15, so the bar stops at its maximum.
    EXPECT_EQ(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
}

TEST_F(ListTest, LinkActsOnReleaseOverTheSameCellOnly) {
    Make(4, 4);
    QTest::mousePress(View(), Qt::LeftButton, {}, Cell(1, 2));
    // Discards the selection notice of the press, so that only what the release sends is compared.
    Taken();
    QTest::mouseRelease(View(), Qt::LeftButton, {}, Cell(1, 2));
    EXPECT_EQ(Taken(), (std::vector<Notice>{{ListNotify::kLinkClicked, 1, 2}, {kUp, 1, 2}}));

    QTest::mousePress(View(), Qt::LeftButton, {}, Cell(1, 2));
    QTest::mouseMove(View(), Cell(2, 2));
    QTest::mouseRelease(View(), Qt::LeftButton, {}, Cell(2, 2));
    // The link was pressed in row 1 and released over row 2: neither link acts, and the release is
    // reported for the cell under the mouse.
    EXPECT_EQ(Taken(), (std::vector<Notice>{{kUp, 2, 2}}));

    list->disabledRow = 3;
    QTest::mouseClick(View(), Qt::LeftButton, {}, Cell(3, 2));
    // A disabled link sends no link notice, but its row is still selected.
    EXPECT_EQ(Taken(), (std::vector<Notice>{{kSel, 3, 2}, {kUp, 3, 2}}));
}

TEST_F(ListTest, CheckBoxCellsToggleThroughTheOwner) {
    Make(4, 4);
    QTest::mouseClick(View(), Qt::LeftButton, {}, Cell(0, 1));
    EXPECT_EQ(list->rows[0][1], QStringLiteral("false"));
    // The toggle is reported between the selection change and the release.
    EXPECT_EQ(Taken(),
              (std::vector<Notice>{{kSel, 0, 1}, {ListNotify::kCheckToggled, 0, 1}, {kUp, 0, 1}}));
    list->disabledRow = 2;
    QTest::mouseClick(View(), Qt::LeftButton, {}, Cell(2, 1));
    // The text started as "true", so a disabled check box has left it untouched.
    EXPECT_EQ(list->rows[2][1], QStringLiteral("true"));
}

TEST_F(ListTest, ReleasesOutsideRowsAndOnTheHeader) {
    Make(2, 5);
    QTest::mouseClick(View(), Qt::LeftButton, {}, Cell(0, 0));
    Taken();
    // Only two rows exist, so this point lies below them. The click clears the selection without a
    // selection notice, and the release carries -1 for row and column.
    QTest::mouseClick(View(), Qt::RightButton, {}, Cell(4, 0));
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(Taken(), (std::vector<Notice>{{ListNotify::kRightUp, -1, -1}}));
    QTest::mouseClick(View(), Qt::LeftButton, {}, QPoint(50, 2));
    EXPECT_EQ(Taken(), (std::vector<Notice>{{kUp, -1, -1}}));
    // x = 102 is within the 4 pixels past the first column's edge that belong to its divider, so
    // the double click sizes that column.
    QTest::mouseDClick(View(), Qt::LeftButton, {}, QPoint(102, 2));
    EXPECT_EQ(Taken().back(), (Notice{ListNotify::kDoubleClick, -1, -1}));
    EXPECT_GE(list->GetColumnWidth(0), 20);
    EXPECT_LT(list->GetColumnWidth(0), 100);  // sized to "Name" and the short row texts
}

// A column sized to its rows is as wide as its widest text measured whole, wherever that row is:
// a few wide letters among many narrow ones, a text of shaped characters or of characters past
// the 16-bit range, a row far down.
TEST_F(ListTest, AutoSizedColumnFitsTheWidestTextMeasuredWhole) {
    struct Case {
        const char* name;
        QString widest;
    };
    const Case cases[] = {
        {"wide letters", QStringLiteral("WWWWMMMMWW")},
        {"characters past the 16-bit range",
         QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"
                           "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80")},
        {"shaped script",
         QString::fromUtf8("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 "
                           "\xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(0, 3);
        for (int i = 0; i < 3000; ++i) {
            // The rows differ only in the last digit, and their letters are narrow although the
            // text is long, so a count of characters would pick the wrong row.
            list->rows.push_back({QStringLiteral("il.il.il.il.il.%1").arg(i % 10), {}, {}});
        }
        // Far below the three visible rows, so measuring only what is on screen would miss it.
        list->rows[2700][0] = c.widest;
        list->AutoSizeColumn(0);
        const QFontMetrics metrics(list->TextFont());
        // The heading takes part in the measure as well, so a column is never narrower than its
        // title.
        int widest = metrics.horizontalAdvance(QStringLiteral("Name"));
        for (const auto& row : list->rows) {
            widest = std::max(widest, metrics.horizontalAdvance(row[0]));
        }
        // Checks the case itself: with a font in which another row were wider, the comparison
        // below would prove nothing.
        ASSERT_EQ(widest, metrics.horizontalAdvance(c.widest)) << "the case's text is the widest";
        // The column gets 20 pixels on top of its widest text.
        EXPECT_EQ(list->GetColumnWidth(0), widest + 20);
        // Each pass builds its own host and list. Without this, the next Make would replace the
        // host first and so delete the list that the fixture still owns.
        TearDown();
    }
}

TEST_F(ListTest, SelectedRowShowsTheActiveOrInactiveLook) {
    Make(3, 3);
    list->SelectItem(1, 0, 0);
    // Gives the focus to the host, so the selected row is drawn in its inactive look.
    host->setFocus();
    QApplication::processEvents();
    // Row 1 lies below the header and row 0, and x = 90 is past its short text but still in the
    // first column, so the pixel is background and not a letter.
    const QPoint inside(90, rh * 2 + rh / 2);
    const QColor inactive = testsupport::PixelAt(View(), inside);
    EXPECT_GT(inactive.blue(), 200);
    // The list has the focus only once the window is active, which the X server says in its own
    // time after the window was shown.
    list->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }, lumivale::test::kHangGuardMs));
    // The looks are told apart by rough colour, bluish when inactive and strong in red with little
    // blue when active, so small changes of shade do not matter.
    const QColor active = testsupport::PixelAt(View(), inside);
    EXPECT_GT(active.red(), 220);
    EXPECT_LT(active.blue(), 150);
    // Row 2 is not selected and keeps the white background that InitList set.
    EXPECT_EQ(testsupport::PixelAt(View(), QPoint(90, rh * 3 + rh / 2)), QColor(Qt::white));
}

}  // namespace
