/*
 * Sets the owner-drawn list up and does its column, scrolling and hit-test arithmetic in viewport
 * pixels. Create hands control to the owner's HookInitList, Initialize loads the images and makes
 * the fonts, and CreateFonts fixes the row height that the vertical geometry divides by. Column
 * changes go through UpdateScrollBars, which recounts the shown widths and resets the bar ranges.
 * The bars' values then give the first row and the left offset behind cell rectangles, visibility
 * and hit tests, so a change to one of these must be matched in the others. Columns are addressed
 * by position, while the owner's hooks receive the column's id.
 */
#include <QApplication>
#include <QFontMetrics>
#include <QHash>
#include <QPalette>
#include <QScrollBar>
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "client/controls/drawing.h"
#include "client/controls/fonts.h"
#include "client/controls/list_core.h"

namespace Client {
namespace {

constexpr int kImageListBitmap = 152;

}  // namespace

// Calls no hook, because the owner's overrides cannot be reached while the base class is being
// constructed. Mouse tracking makes the viewport report moves with no button held.
GdiUIListCore::GdiUIListCore() {
    const QPalette palette = QApplication::palette();
    colours_.background = palette.color(QPalette::Base);
    colours_.headerBackground = palette.color(QPalette::Button);
    colours_.headerLight = palette.color(QPalette::Light);
    colours_.headerShadow = palette.color(QPalette::Dark);
    colours_.headerText = palette.color(QPalette::Text);
    colours_.plainSelection = palette.color(QPalette::Highlight);
    colours_.selectedText = palette.color(QPalette::Text);
    colours_.text = palette.color(QPalette::Text);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    horizontalScrollBar()->setSingleStep(5);
    hide();
}

GdiUIListCore::~GdiUIListCore() = default;

// The hook runs last, so the owner configures a list that already has its id, parent and size.
// Adding a column there updates the scroll bars, which asks HookItemCount, so the owner's row
// count must be ready to answer before its InitList adds columns.
bool GdiUIListCore::Create(QWidget* parent, const Rect& rect, int id) {
    id_ = id;
    setParent(parent);
    setGeometry(rect.ToQRect());
    hide();
    return HookInitList();
}

void GdiUIListCore::ShowHeader() {
    headerShown_ = true;
    UpdateScrollBars();
}

void GdiUIListCore::HideHeader() {
    headerShown_ = false;
    UpdateScrollBars();
}

// Besides hiding the bar, this pins HorizontalPosition at 0 and makes AutoSizeColumn give a sole
// column the whole viewport.
void GdiUIListCore::DisableHorizontalScroll() {
    horizontalScrolling_ = false;
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    UpdateScrollBars();
}

// A null strip removes the images. The strip's height also serves as the width that
// CellContentWidth reserves for a cell's image.
void GdiUIListCore::SetImageStrip(QImage strip) {
    strip_ = strip.isNull() ? QImage() : strip.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    viewport()->update();
}

void GdiUIListCore::SetStyledSelection(bool on) {
    styledSelection_ = on;
    CreateFonts();
    viewport()->update();
}

void GdiUIListCore::SetSingleSelection(bool on) {
    singleSelection_ = on;
    viewport()->update();
}

void GdiUIListCore::SetCellSelection(bool on) {
    cellSelection_ = on;
    viewport()->update();
}

void GdiUIListCore::UseSingleRowLook() {
    SetStyledSelection(true);
    HideHeader();
    SetSingleSelection(true);
    SetCellSelection(false);
    DisableHorizontalScroll();
}

// The fonts are remade because CreateFonts also derives the row height: a font 16 pixels high with
// 6 extra pixels gives rows of 22.
void GdiUIListCore::SetExtraRowHeight(int pixels) {
    extraRowHeight_ = pixels;
    CreateFonts();
}

void GdiUIListCore::SetFontEnlargement(int pixels) {
    fontEnlargement_ = pixels;
    CreateFonts();
}

void GdiUIListCore::SetBoldText(bool on) {
    boldText_ = on;
    CreateFonts();
}

void GdiUIListCore::AddColumn(const QString& title, int width) {
    GdiUIListItem column;
    column.title = title;
    column.width = width;
    InsertColumn(column);
}

// At most one alignment flag survives: centre beats right and right beats left, so flags 7 become
// 4 and flags 3 become 2. The caller's id is overwritten with the number of columns so far.
void GdiUIListCore::InsertColumn(GdiUIListItem column) {
    if (column.flags & CellStyle::kCentre) {
        column.flags &= ~(CellStyle::kLeft | CellStyle::kRight);
    }
    if (column.flags & CellStyle::kRight) {
        column.flags &= ~CellStyle::kLeft;
    }
    column.id = static_cast<int>(columns_.size());
    columns_.push_back(column);
    UpdateScrollBars();
}

// The frame is chosen from staticEdge_ here, so SetStaticEdge belongs before this call. A missing
// image or unusable font returns false and leaves the frame as it was.
bool GdiUIListCore::Initialize() {
    QImage images = LoadImageResource(kImageListBitmap, L"BMP");
    if (images.isNull()) {
        return false;
    }
    // Magenta is transparent in the image list.
    images = images.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < images.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(images.scanLine(y));
        for (int x = 0; x < images.width(); ++x) {
            // The mask drops the alpha byte, so a magenta pixel matches whatever its alpha. The
            // comparison needs plain ARGB32, since premultiplied colours are scaled by alpha;
            // hence the premultiplied form is made only after the loop.
            if ((row[x] & 0xFFFFFF) == 0xFF00FF) {
                row[x] = 0;
            }
        }
    }
    imageList_ = images.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!CreateFonts()) {
        return false;
    }
    setFrameShape(staticEdge_ ? QFrame::StyledPanel : QFrame::NoFrame);
    return true;
}

// Works on its own copy of the desktop's message font record. With bold text on, normal_ already
// has weight 700, and so has underlined_, which is copied from it. A font height of 0 or less
// returns false and keeps the old row height, although the fonts have been replaced by then.
bool GdiUIListCore::CreateFonts() {
    wheelLines_ = QApplication::wheelScrollLines();
    client::theme::FontRecord record = client::theme::CurrentSystemFonts().message;
    record.height = client::theme::GrowHeight(record.height, fontEnlargement_);
    if (boldText_) {
        record.weight = 700;
    }
    normal_ = client::theme::MakeFont(record);
    record.weight = 700;
    bold_ = client::theme::MakeFont(record);
    underlined_ = normal_;
    underlined_.setUnderline(true);
    const int height = QFontMetrics(normal_).height();
    if (height <= 0) {
        return false;
    }
    const int rows = height + extraRowHeight_;
    if (rows != rowHeight_) {
        rowHeight_ = headerHeight_ = rows;
    }
    // One step of the bar is one row; the lower limit keeps the step positive if a negative extra
    // height uses up the font's height.
    verticalScrollBar()->setSingleStep(std::max(1, rowHeight_));
    return true;
}

// On false, out is left untouched. The getters below turn that into a neutral 0 or -1, so the -1
// of FindColumn can be passed straight to them.
bool GdiUIListCore::GetColumn(int column, GdiUIListItem& out) const {
    if (column < 0 || column >= ColumnCount()) {
        return false;
    }
    out = columns_[static_cast<std::size_t>(column)];
    return true;
}

int GdiUIListCore::GetColumnWidth(int column) const {
    GdiUIListItem item;
    return GetColumn(column, item) ? item.width : 0;
}

int GdiUIListCore::GetColumnId(int column) const {
    GdiUIListItem item;
    return GetColumn(column, item) ? item.id : -1;
}

int GdiUIListCore::GetColumnData(int column) const {
    GdiUIListItem item;
    return GetColumn(column, item) ? item.data : 0;
}

int GdiUIListCore::GetColumnFlags(int column) const {
    GdiUIListItem item;
    return GetColumn(column, item) ? item.flags : 0;
}

int GdiUIListCore::FindColumn(int id) const {
    for (int i = 0; i < ColumnCount(); ++i) {
        if (columns_[static_cast<std::size_t>(i)].id == id) {
            return i;
        }
    }
    return -1;
}

bool GdiUIListCore::SetColumnWidth(int column, int width) {
    if (column < 0 || column >= ColumnCount()) {
        return false;
    }
    columns_[static_cast<std::size_t>(column)].width = width;
    UpdateScrollBars();
    return true;
}

// Takes the column's id, not its position. A text 80 pixels wide with an image from a strip 16
// high needs 80 + 16 + 20 = 116.
int GdiUIListCore::CellContentWidth(const QFontMetrics& metrics, int row, int id,
                                    QHash<QString, int>* measured) {
    const QString text = HookItemText(row, id);
    int width = 0;
    if (measured == nullptr) {
        width = metrics.horizontalAdvance(text);
    } else if (const auto found = measured->constFind(text); found != measured->cend()) {
        width = *found;
    } else {
        width = metrics.horizontalAdvance(text);
        measured->insert(text, width);
    }
    if (!strip_.isNull() && HookItemImage(row, id) != -1) {
        width += strip_.height();
    }
    return width + 20;
}

bool GdiUIListCore::AutoSizeColumn(int column) {
    if (column < 0 || column >= ColumnCount()) {
        return false;
    }
    // A sole column that cannot scroll sideways fills the viewport, so its rows need no measuring.
    if (ColumnCount() == 1 && !horizontalScrolling_) {
        return SetColumnWidth(column, ClientWidth());
    }
    ColumnFit fit(*this, column);
    fit.AddRows(0, HookItemCount());
    return SetColumnWidth(column, fit.Width());
}

// Only ever widens, so earlier rows still fit. No cache of measured texts is passed, as one row
// has just one text per column.
void GdiUIListCore::WidenColumnsToRow(int row) {
    if (row < 0 || row >= HookItemCount() || (ColumnCount() == 1 && !horizontalScrolling_)) {
        return;
    }
    const QFontMetrics metrics(normal_);
    for (int column = 0; column < ColumnCount(); ++column) {
        const int width = CellContentWidth(metrics, row, GetColumnId(column), nullptr);
        if (width > GetColumnWidth(column)) {
            SetColumnWidth(column, width);
        }
    }
}

// The column is not checked: ShownWidth compares positions, so one out of range simply means that
// no column gives way.
void GdiUIListCore::SetGivingColumn(int column, int minimum) {
    givingColumn_ = column;
    givingMinimum_ = std::max(0, minimum);
    UpdateScrollBars();
}

int GdiUIListCore::GetShownColumnWidth(int column) const {
    return column >= 0 && column < ColumnCount() ? ShownWidth(static_cast<std::size_t>(column)) : 0;
}

int GdiUIListCore::ShownWidth(std::size_t column) const {
    const int width = columns_[column].width;
    if (static_cast<int>(column) != givingColumn_) {
        return width;
    }
    int others = 0;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        others += i == column ? 0 : columns_[i].width;
    }
    // With widths 100, 200 and 150, the middle one giving with minimum 80, a viewport of 400
    // leaves it 400 - 250 = 150; a viewport of 300 would leave 50, so it stays at 80 and the total
    // of 330 overflows. The inner min keeps the lower bound from passing the upper one, which
    // std::clamp requires.
    return std::clamp(ClientWidth() - others, std::min(width, givingMinimum_), width);
}

int GdiUIListCore::ClientWidth() const {
    return viewport()->width();
}

int GdiUIListCore::ClientHeight() const {
    return viewport()->height();
}

int GdiUIListCore::VerticalPosition() const {
    return verticalScrollBar()->value();
}

int GdiUIListCore::HorizontalPosition() const {
    return horizontalScrolling_ ? horizontalScrollBar()->value() : 0;
}

int GdiUIListCore::TotalColumnWidth() const {
    int total = 0;
    for (std::size_t column = 0; column < columns_.size(); ++column) {
        total += ShownWidth(column);
    }
    return total;
}

// A bar of range 0..maximum (inclusive) showing page units: positions run to maximum - page + 1;
// maximum 0 means no bar.
void GdiUIListCore::SetBar(bool vertical, int maximum, int page, int position) {
    QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
    // The range is told (the area shows or hides the bar by it); a position set here is not.
    bar->setRange(0, maximum > 0 ? std::max(0, maximum - page + 1) : 0);
    // With signals blocked, setting the value does not make the scroll area scroll its contents,
    // so callers repaint the viewport themselves.
    const QSignalBlocker block(bar);
    bar->setPageStep(std::max(1, page));
    if (position >= 0) {
        bar->setValue(position);
    }
}

// bars is 0 for the horizontal bar, 1 for the vertical and 3 for both; a negative position keeps
// the current one. Without recount the cached totalWidth_ is used, so it must be current.
void GdiUIListCore::SetScrollPosition(int position, int bars, bool recount) {
    if (recount) {
        totalWidth_ = TotalColumnWidth();
    }
    if (verticalScrolling_ && (bars == 1 || bars == 3)) {
        int maximum = HookItemCount() * rowHeight_ + HeaderHeight();
        const int page = ClientHeight() - HeaderHeight();
        if (maximum <= page + HeaderHeight()) {
            maximum = 0;
        }
        SetBar(true, maximum, page, position);
    }
    if (horizontalScrolling_ && (bars == 0 || bars == 3)) {
        // The maximum is the last pixel, counted from 0: columns 500 wide in a viewport of 300
        // give 499, and SetBar then allows positions 0 to 499 - 300 + 1 = 200.
        int maximum = totalWidth_ - 1;
        const int page = ClientWidth();
        if (page >= maximum) {
            maximum = 0;
        }
        SetBar(false, maximum, page, position);
    }
}

void GdiUIListCore::UpdateScrollBars() {
    totalWidth_ = TotalColumnWidth();
    SetScrollPosition(-1, 3, false);
    viewport()->update();
}

int GdiUIListCore::GetFirstVisibleRow() const {
    if (rowHeight_ == 0) {
        return 0;
    }
    // Rounds to the nearest whole row, so the top row is never cut: with rows of 20, position 29
    // gives row 1 and position 30 gives row 2.
    return static_cast<int>(static_cast<double>(VerticalPosition()) / rowHeight_ + 0.5);
}

// An area of 210 with rows of 20 counts 10 whole rows, or 11 with the partial one. The result is
// at least 1, even when the viewport is smaller than a row.
int GdiUIListCore::GetVisibleRowCount(bool countPartial) const {
    if (rowHeight_ == 0) {
        return 1;
    }
    const int area = ClientHeight() - HeaderHeight();
    int count = area / rowHeight_;
    if (countPartial && area % rowHeight_ != 0) {
        ++count;
    }
    return std::max(1, count);
}

// Left is negative for a column scrolled partly out. With the header hidden the rectangle has no
// height, but its left and right still serve GetCellRect.
bool GdiUIListCore::GetHeaderCellRect(int column, Rect& out) const {
    if (column < 0 || column >= ColumnCount()) {
        return false;
    }
    int left = 0;
    for (int i = 0; i < column; ++i) {
        left += ShownWidth(static_cast<std::size_t>(i));
    }
    left -= HorizontalPosition();
    out = {left, 0, left + ShownWidth(static_cast<std::size_t>(column)), HeaderHeight()};
    return true;
}

// Accepts a row cut off at the bottom, and column -1 for the whole row. Use out only on true,
// since top and bottom are already written when a bad column fails.
bool GdiUIListCore::GetCellRect(int row, int column, Rect& out) const {
    const int first = GetFirstVisibleRow();
    const int count = const_cast<GdiUIListCore*>(this)->HookItemCount();
    if (row < first || row >= count || row >= first + GetVisibleRowCount(true)) {
        return false;
    }
    out.top = HeaderHeight() + (row - first) * rowHeight_;
    out.bottom = out.top + rowHeight_;
    out.left = 0;
    out.right = std::min(totalWidth_ - 1, ClientWidth());
    if (column != -1) {
        Rect header;
        if (!GetHeaderCellRect(column, header)) {
            return false;
        }
        out.left = header.left;
        out.right = header.right;
    }
    return true;
}

// Stricter than GetCellRect: the row must fit whole, and with cell selection on, so must the
// column.
bool GdiUIListCore::IsRowVisible(int row, int column) const {
    const int first = GetFirstVisibleRow();
    const int count = const_cast<GdiUIListCore*>(this)->HookItemCount();
    if (row < first || row >= count || row >= first + GetVisibleRowCount(false)) {
        return false;
    }
    if (cellSelection_ && column != -1) {
        Rect header;
        if (!GetHeaderCellRect(column, header) || header.left < 0 || header.right > ClientWidth()) {
            return false;
        }
    }
    return true;
}

void GdiUIListCore::EnsureVisible(int row, int column) {
    if (IsRowVisible(row, column)) {
        return;
    }
    const int area = ClientHeight() - HeaderHeight();
    const int top = HeaderHeight() + (row - GetFirstVisibleRow()) * rowHeight_;
    // Stays negative when the row already fits and only the column is out of view, so the vertical
    // position is then left alone.
    int target = -2;
    if (top < HeaderHeight() || rowHeight_ > area) {
        target = row;
    } else if (top + rowHeight_ > ClientHeight()) {
        // Makes the row the last whole one: row 15 with 10 whole rows visible gives 15 - 10 + 1 =
        // 6, so rows 6 to 15 show.
        target = row - GetVisibleRowCount(false) + 1;
    }
    if (target >= 0) {
        SetScrollPosition(target * rowHeight_, 1, false);
    }
    if (cellSelection_ && column != -1) {
        Rect header;
        if (GetHeaderCellRect(column, header)) {
            int position = HorizontalPosition();
            if (header.Width() > ClientWidth() || header.left < 0) {
                // header.left is already relative to the scroll position, so adding it aligns the
                // column's left edge: position 50 and left -30 give 20.
                position += header.left;
            } else if (header.right > ClientWidth()) {
                position += header.right - ClientWidth();
            }
            SetScrollPosition(std::max(0, position), 0, false);
        }
    }
    viewport()->update();
}

HeaderHit GdiUIListCore::HitTestHeader(QPoint point) const {
    HeaderHit hit;
    if (!headerShown_ || point.y() < 0 || point.y() > HeaderHeight() || columns_.empty()) {
        return hit;
    }
    int edge = -HorizontalPosition();
    const int count = ColumnCount();
    for (int i = 0; i < count; ++i) {
        const int width = ShownWidth(static_cast<std::size_t>(i));
        edge += width;
        const int x = point.x();
        if (x >= edge - 5 && x <= edge + 4) {
            hit.found = true;
            // The divider zone runs from 5 pixels before the edge to 4 after it. Left of the edge
            // means this column; from the edge on, the zero-width columns that follow are skipped
            // to the last one. With widths 100, 0, 0 and 80, x 97 gives column 0 with flags 3, and
            // x 102 gives column 2 with flags 5.
            if (x < edge || i >= count - 2) {
                hit.column = i;
                hit.flags = 1 | 2;
            } else {
                int last = i;
                while (last + 1 < count && ShownWidth(static_cast<std::size_t>(last + 1)) == 0) {
                    ++last;
                }
                hit.column = last;
                hit.flags = 1 | 4;
            }
            return hit;
        }
        if (x > edge - width && x < edge) {
            hit.found = true;
            hit.column = i;
            return hit;
        }
    }
    return hit;
}

CellHit GdiUIListCore::HitTestCell(QPoint point) const {
    CellHit hit;
    if (point.y() < HeaderHeight() || rowHeight_ == 0) {
        return hit;
    }
    // Counts from the same rounded first row as GetCellRect, so both agree: with first row 3, a
    // header of 20 and rows of 20, y 65 gives 3 + 45 / 20 = row 5.
    const int row = GetFirstVisibleRow() + (point.y() - HeaderHeight()) / rowHeight_;
    if (row < 0 || row >= const_cast<GdiUIListCore*>(this)->HookItemCount()) {
        return hit;
    }
    int edge = -HorizontalPosition();
    for (int i = 0; i < ColumnCount(); ++i) {
        const int width = ShownWidth(static_cast<std::size_t>(i));
        edge += width;
        if (point.x() > edge - width && point.x() < edge) {
            hit = {true, row, i};
            return hit;
        }
    }
    return hit;
}

// Takes the column first, unlike GetCellRect; column -1 repaints the whole row, and a row out of
// view does nothing.
void GdiUIListCore::InvalidateCell(int column, int row) {
    Rect cell;
    if (GetCellRect(row, column, cell)) {
        viewport()->update(cell.ToQRect().adjusted(0, 0, 1, 1));
    }
}

void GdiUIListCore::InvalidateHeader() {
    if (headerShown_) {
        viewport()->update(QRect(0, 0, ClientWidth(), HeaderHeight()));
    }
}

}  // namespace Client
