#pragma once
// The owner-drawn list: a scroll area that shows rows and columns, paints everything itself,
// keeps its own selection, header, scroll positions (pixels) and hit tests, and tells its parent
// what the user did through Notify. Rows live in the owner: every count, text, kind, style,
// image and colour is asked of the owner's hooks when needed (GdiUIListImpl<T> in list.h routes
// them to the owner's own functions, or to the defaults here). User-interface thread only;
// out-of-range rows and columns change nothing and nothing throws.
#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QString>
#include <memory>
#include <set>
#include <vector>

#include "client/controls/rect.h"

namespace Client {

// One column of the list: title, width, default cell kind, flags and id.
struct GdiUIListItem {
    QString title;
    int width = 0;
    int data = 0;   // the default cell kind
    int flags = 0;  // 1 left, 2 right, 4 centred, 8 disabled
    int id = 0;
};

// What the list tells its parent: the code and the row and column it happened on.
struct GdiUIListNotify {
    QWidget* window = nullptr;
    int controlId = 0;
    int code = 0;
    int row = -1;
    int column = -1;
    short reserved0 = 0;
    int reserved1 = 0;
    int reserved2 = 0;
};

namespace ListNotify {
constexpr int kSelectionChanged = -1501;
constexpr int kLeftUp = -1502;
constexpr int kRightUp = -1503;
constexpr int kDoubleClick = -1504;
constexpr int kCheckToggled = -1506;
constexpr int kLinkClicked = -1507;
}  // namespace ListNotify

namespace CellKind {
constexpr int kBlank = 2;
constexpr int kCheckBox = 4;
constexpr int kBlank2 = 5;
constexpr int kLink = 6;
constexpr int kLinkLook = 7;
constexpr int kSkipped = 8;
constexpr int kOwnerDrawn = 9;
constexpr int kGroupTitle = 10;
}  // namespace CellKind

namespace CellStyle {
constexpr int kLeft = 1;
constexpr int kRight = 2;
constexpr int kCentre = 4;
constexpr int kDisabled = 8;
}  // namespace CellStyle

// Key flags of SelectItem.
constexpr int kKeyShift = 0x4;
constexpr int kKeyControl = 0x8;

// The colours the list paints with; the owner may change them before showing it.
struct ListColours {
    QColor background, headerBackground, headerLight, headerShadow, headerText, plainSelection,
        selectedText, text;
    QColor focusedCell{220, 220, 170};
    QColor activeOuter{255, 194, 14}, activeInner{250, 233, 164}, activeTop{255, 226, 140},
        activeBottom{234, 175, 0};
    QColor inactiveOuter{220, 220, 220}, inactiveInner{245, 245, 245}, inactiveTop{250, 250, 250},
        inactiveBottom{235, 235, 235};
    QColor focusedTop{245, 245, 235}, focusedBottom{245, 235, 225};
    QColor hotLink{0, 0, 200};
};

// Where a point fell on the header: the column, and whether on a divider.
struct HeaderHit {
    bool found = false;
    int column = -1;
    int flags = 0;  // 1 on a divider, 2 this column's, 4 the last of the zero-width ones after it
};

// Where a point fell among the rows: the row and column, or not found.
struct CellHit {
    bool found = false;
    int row = -1;
    int column = -1;
};

// The owner-drawn list; asks its owner's hooks for all row data. Interface thread.
class GdiUIListCore : public QAbstractScrollArea {
    Q_OBJECT
public:
    GdiUIListCore();
    ~GdiUIListCore() override;

    // Makes the (hidden) list a child of the parent and lets the owner configure it; false when
    // the owner's configuration fails.
    bool Create(QWidget* parent, const Rect& rect, int id);
    int GetControlId() const { return id_; }

    // Configuration.
    void ShowHeader();
    void HideHeader();
    void DisableHorizontalScroll();
    void SetImageStrip(QImage strip);
    void SetStyledSelection(bool on);
    void SetSingleSelection(bool on);
    void SetCellSelection(bool on);
    // The single-choice look of the My Lumivale lists: a styled selection of one whole row, no
    // header, no horizontal scrolling.
    void UseSingleRowLook();
    void SetExtraRowHeight(int pixels);
    void SetFontEnlargement(int pixels);
    void SetBoldText(bool on);
    void SetStaticEdge(bool on) { staticEdge_ = on; }
    ListColours& Colours() { return colours_; }
    void AddColumn(const QString& title, int width);
    void InsertColumn(GdiUIListItem column);
    bool Initialize();
    bool CreateFonts();

    // Columns, by position.
    bool GetColumn(int column, GdiUIListItem& out) const;
    int GetColumnWidth(int column) const;
    int GetColumnId(int column) const;
    int GetColumnData(int column) const;
    int GetColumnFlags(int column) const;
    int FindColumn(int id) const;
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    bool SetColumnWidth(int column, int width);
    // Sizes the column to its title and its widest cell: one pass over every row, made once
    // per fill of the list, never per row.
    bool AutoSizeColumn(int column);
    // The width AutoSizeColumn finds, found over the column's rows a range at a time, so that a
    // list filled in pieces sizes the column once after its last piece. A row taken twice counts
    // once in effect (the width is the widest seen). Lives no longer than its list; interface
    // thread only; a column or rows out of range add nothing.
    class ColumnFit {
    public:
        ColumnFit(GdiUIListCore& list, int column);
        ~ColumnFit();
        ColumnFit(const ColumnFit&) = delete;
        ColumnFit& operator=(const ColumnFit&) = delete;
        // Takes the rows from `from` up to, not including, `to`.
        void AddRows(int from, int to);
        // The column's width over every row taken so far.
        int Width();
        int Column() const { return column_; }

    private:
        struct State;
        GdiUIListCore& list_;
        int column_;
        std::unique_ptr<State> state_;
    };
    // Widens each column that the row's cell does not fit; one row's cost, for a row added to a
    // filled list. Nothing for a row out of range.
    void WidenColumnsToRow(int row);
    // The column that gives way to the viewport: while the columns are wider than the viewport,
    // it is shown narrower, never under `minimum`, so that the columns after it stay in view;
    // past that the horizontal bar (where the list scrolls sideways) reaches the rest. Its width
    // as sized (GetColumnWidth) stays. -1: none gives way.
    void SetGivingColumn(int column, int minimum);
    // The width the column takes on screen: its own, or less for the giving column.
    int GetShownColumnWidth(int column) const;

    // Scrolling and geometry (client = viewport coordinates).
    void UpdateScrollBars();
    void SetScrollPosition(int position, int bars, bool recount);
    int RowHeight() const { return rowHeight_; }
    // The font of the rows' texts.
    const QFont& TextFont() const { return normal_; }
    int HeaderHeight() const { return headerShown_ ? headerHeight_ : 0; }
    int GetFirstVisibleRow() const;
    int GetVisibleRowCount(bool countPartial) const;
    bool GetHeaderCellRect(int column, Rect& out) const;
    bool GetCellRect(int row, int column, Rect& out) const;
    bool IsRowVisible(int row, int column) const;
    void EnsureVisible(int row, int column);
    HeaderHit HitTestHeader(QPoint point) const;
    CellHit HitTestCell(QPoint point) const;
    void InvalidateCell(int column, int row);
    void InvalidateHeader();
    int WheelScrollLines() const { return wheelLines_; }

    // Selection.
    bool SelectItem(int row, int column, int keys);
    void Deselect(int row);
    void ClearSelection();
    void ResetSelection();
    bool IsSelected(int row) const { return selection_.count(row) != 0; }
    const std::set<int>& Selection() const { return selection_; }
    int GetSelectedIndex() const;
    // found, row, column.
    CellHit GetFocusCell() const;
    void SetFocusCell(int row, int column);
    int AnchorRow() const { return anchor_; }

    static void FillGradientRect(QPainter& painter, const Rect& rect, QColor top, QColor bottom);
    void DrawSelectionFrame(const Rect& rect, QPainter& painter, QColor outer, QColor inner);

signals:
    void Notify(const Client::GdiUIListNotify& notify);

protected:
    // The owner's hooks (list.h).
    virtual bool HookInitList() = 0;
    virtual int HookItemCount() = 0;
    virtual QString HookItemText(int row, int column) = 0;
    virtual void HookSetItemText(int row, int column, const QString& text) = 0;
    virtual int HookItemImage(int row, int column) = 0;
    virtual int HookCellType(int row, int column) = 0;
    virtual int HookCellStyle(int row, int column) = 0;
    virtual QColor HookCellTextColor(bool hot, int row, int column, int kind) = 0;
    virtual void HookDrawCell(const Rect& rect, QPainter& painter, int row, int column) = 0;
    virtual void HookDrawItem(int row, int column, const Rect& rect, QPainter& painter) = 0;

    // The standard cell painter (the default DrawItem).
    void DrawStandardCell(int row, int column, const Rect& cell, QPainter& painter);
    QColor DefaultCellTextColor(bool hot, int kind) const;
    void NotifyParent(int row, int column, int code);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int ClientWidth() const;
    int ClientHeight() const;
    int VerticalPosition() const;
    int HorizontalPosition() const;
    void SetBar(bool vertical, int maximum, int page, int position);
    int TotalColumnWidth() const;
    // The shown width of the column at that position (in range).
    int ShownWidth(std::size_t column) const;
    // The width a cell of the row in the column of that id takes: its text, its image, margins;
    // a text found in `measured` (when given) is not measured again, a new one joins it.
    int CellContentWidth(const QFontMetrics& metrics, int row, int id,
                         QHash<QString, int>* measured);
    void ToggleCheck(int row, int columnId);
    bool IsEnabledLink(int row, int column);

    void OnLButtonDown(int keys, QPoint point);
    void OnLButtonUp(int keys, QPoint point);
    void OnLButtonDblClk(QPoint point);
    void OnRButtonDown(int keys, QPoint point);
    void OnRButtonUp(QPoint point);
    void OnMouseMove(bool leftDown, QPoint point);
    void OnMouseLeave();
    void OnMouseWheel(int delta);
    void OnKeyDown(int key, bool control, bool shift);

    void DoPaint(QPainter& painter, const QRect& clip);
    void PaintRows(QPainter& painter, const QRect& clip);
    void PaintRow(const Rect& rowRect, QPainter& painter, const QRect& clip, int row);
    void DrawGroupTitle(int column, int row, const Rect& cell, QPainter& painter);
    void PaintHeader(QPainter& painter, const QRect& clip);
    void DrawCellText(QPainter& painter, const Rect& rect, const QString& text, int style);

    int id_ = 0;
    bool headerShown_ = true;
    bool styledSelection_ = true;
    bool captured_ = false;
    bool leaveArmed_ = false;
    bool singleSelection_ = false;
    bool cellSelection_ = false;
    bool horizontalScrolling_ = true;
    bool verticalScrolling_ = true;
    bool staticEdge_ = false;
    int totalWidth_ = 0;
    int givingColumn_ = -1;
    int givingMinimum_ = 0;
    int headerHeight_ = 0;
    int rowHeight_ = 0;
    int anchor_ = -1;
    int focusRow_ = -1;
    int focusColumn_ = -1;
    int hotRow_ = -1;
    int hotColumn_ = -1;
    int wheelLines_ = 3;
    int extraRowHeight_ = 6;
    int fontEnlargement_ = 0;
    bool boldText_ = false;
    QImage imageList_;
    QImage strip_;
    ListColours colours_;
    QFont normal_, bold_, underlined_;
    std::vector<GdiUIListItem> columns_;
    std::set<int> selection_;
    CellHit pressedLink_;  // the link cell a left press began on
};

}  // namespace Client
