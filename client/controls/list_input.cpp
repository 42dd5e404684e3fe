/*
 * Turns Qt mouse, wheel and key events into changes of selection, focus, hover and scroll
 * position. The event overrides at the end reduce an event to a point, key or wheel delta and hand
 * it to an On... handler, which hit-tests and calls SelectItem, ToggleCheck or SetScrollPosition.
 * The handlers share selection_, the range start anchor_, the focus cell, the hot cell under the
 * mouse, and pressedLink_, which carries a link from press to release. Results leave through
 * NotifyParent, whose receivers may run before it returns.
 */
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "client/controls/list_core.h"

namespace Client {
namespace {

// Modifiers other than Shift and Control are dropped, so a click with Alt counts as a plain click.
int KeysOf(Qt::KeyboardModifiers modifiers) {
    return ((modifiers & Qt::ShiftModifier) ? kKeyShift : 0) |
           ((modifiers & Qt::ControlModifier) ? kKeyControl : 0);
}

}  // namespace

// The column may be -1, for a click that met no cell, so GetColumnId has to accept -1.
void GdiUIListCore::NotifyParent(int row, int column, int code) {
    GdiUIListNotify notify;
    notify.window = this;
    notify.controlId = id_;
    notify.code = code;
    notify.row = row;
    notify.column = GetColumnId(column);
    emit Notify(notify);
}

// Returns false and changes nothing for a row out of range or a group title column. Otherwise it
// toggles one row, keeps a sole selected row as it is, or replaces the selection with a row or
// range.
bool GdiUIListCore::SelectItem(int row, int column, int keys) {
    if (row < 0 || row >= HookItemCount() ||
        GetColumnData(FindColumn(column)) == CellKind::kGroupTitle) {
        return false;
    }
    // Shift wins over Control, except in a single-selection list: there Shift is ignored, and both
    // keys together act as Control alone.
    const bool range = (keys & kKeyShift) && !singleSelection_;
    const bool toggle = !range && (keys & kKeyControl);
    // The row takes the focus; the column only while at most one row is selected.
    auto focus = [&](bool notify) {
        focusRow_ = row;
        // The size is read at the call, so focus() must run after selection_ has its new content.
        focusColumn_ = selection_.size() <= 1 ? column : -1;
        if (notify) {
            NotifyParent(row, focusColumn_, ListNotify::kSelectionChanged);
        }
    };
    if (toggle) {
        if (singleSelection_) {
            // With the set emptied first, the row never counts as selected below, so Control
            // cannot deselect in a single-selection list.
            selection_.clear();
        }
        const bool removing = selection_.count(row) != 0;
        if (removing) {
            selection_.erase(row);
        } else {
            selection_.insert(row);
        }
        anchor_ = row;
        // Switching a row off still moves anchor and focus to it, but sends no kSelectionChanged.
        focus(!removing);
    } else if (selection_.size() == 1 && *selection_.begin() == row) {
        // The selection stays the same, so anchor and focus move without a notification.
        anchor_ = focusRow_ = row;
        focusColumn_ = column;
    } else {
        selection_.clear();
        // A range keeps its old anchor: with anchor 3, Shift at row 6 selects 3 to 6, and Shift at
        // row 1 then selects 1 to 3.
        if (!range || anchor_ == -1) {
            anchor_ = row;
        }
        for (int r = std::min(anchor_, row); r <= std::max(anchor_, row); ++r) {
            selection_.insert(r);
        }
        focus(true);
    }
    viewport()->update();
    return true;
}

// focusRow_ and anchor_ may still name the removed row; GetSelectedIndex copes by checking the
// focus row against the selection.
void GdiUIListCore::Deselect(int row) {
    selection_.erase(row);
    UpdateScrollBars();
}

void GdiUIListCore::ClearSelection() {
    selection_.clear();
    UpdateScrollBars();
}

// Unlike ClearSelection, this also forgets focus and anchor, so a later Shift selection starts at
// its own row.
void GdiUIListCore::ResetSelection() {
    selection_.clear();
    focusRow_ = focusColumn_ = anchor_ = -1;
    viewport()->update();
}

// Prefers the focus row, but only while it is selected: with rows 2 and 5 selected and focus on 5
// the result is 5, and after Deselect(5) it is 2.
int GdiUIListCore::GetSelectedIndex() const {
    if (selection_.count(focusRow_)) {
        return focusRow_;
    }
    return selection_.empty() ? -1 : *selection_.begin();
}

CellHit GdiUIListCore::GetFocusCell() const {
    const int row = GetSelectedIndex();
    // The focus column, or the first column when none was chosen.
    return {row != -1, row, focusColumn_ >= 0 ? focusColumn_ : 0};
}

void GdiUIListCore::SetFocusCell(int row, int column) {
    focusRow_ = row;
    focusColumn_ = column;
    EnsureVisible(row, column);
}

// Any text other than exactly "true", the empty one included, becomes "true". The new text is
// stored before the notification, so receivers can read it.
void GdiUIListCore::ToggleCheck(int row, int columnId) {
    const QString text = HookItemText(row, columnId);
    HookSetItemText(
        row, columnId,
        text == QLatin1String("true") ? QStringLiteral("false") : QStringLiteral("true"));
    // A receiver may delete the list during the signal; the pointer then turns null and no member
    // may be touched.
    QPointer<GdiUIListCore> alive(this);
    NotifyParent(row, FindColumn(columnId), ListNotify::kCheckToggled);
    if (alive) {
        InvalidateCell(-1, row);
    }
}

bool GdiUIListCore::IsEnabledLink(int row, int column) {
    const int id = GetColumnId(column);
    return row >= 0 && column >= 0 && HookCellType(row, id) == CellKind::kLink &&
           !(HookCellStyle(row, id) & CellStyle::kDisabled);
}

void GdiUIListCore::OnLButtonDown(int keys, QPoint point) {
    // While this is set, OnMouseMove leaves the hot cell and cursor alone.
    captured_ = true;
    setFocus(Qt::MouseFocusReason);
    pressedLink_ = {};
    if (HitTestHeader(point).found) {
        return;
    }
    const CellHit cell = HitTestCell(point);
    if (!cell.found) {
        // A press off the cells keeps the selection but drops the range start.
        anchor_ = -1;
        return;
    }
    const int id = GetColumnId(cell.column);
    // A plain press inside a multiple selection keeps it whole; OnLButtonUp reduces it to the
    // pressed row.
    if ((keys & (kKeyShift | kKeyControl)) || !IsSelected(cell.row) || selection_.size() <= 1) {
        SelectItem(cell.row, id, keys);
    }
    // A disabled cell still lets its row be selected; only its check box or link does nothing.
    if (HookCellStyle(cell.row, id) & CellStyle::kDisabled) {
        return;
    }
    const int kind = HookCellType(cell.row, id);
    if (kind == CellKind::kCheckBox) {
        ToggleCheck(cell.row, id);
    } else if (kind == CellKind::kLink) {
        // A link acts when the button is released over the same cell.
        viewport()->setCursor(Qt::PointingHandCursor);
        pressedLink_ = cell;
    }
}

void GdiUIListCore::OnLButtonUp(int keys, QPoint point) {
    captured_ = false;
    const CellHit cell = HitTestCell(point);
    const CellHit link = pressedLink_;
    // Cleared before any signal goes out, so the press is used up by this release whatever the
    // receivers do.
    pressedLink_ = {};
    QPointer<GdiUIListCore> alive(this);
    // With rows 2, 4 and 6 selected, a plain click on 4 leaves all three at the press and only row
    // 4 here.
    if (cell.found && IsSelected(cell.row) && selection_.size() > 1 &&
        !(keys & (kKeyShift | kKeyControl))) {
        SelectItem(cell.row, GetColumnId(cell.column), keys);
    }
    if (alive && link.found && cell.found && link.row == cell.row && link.column == cell.column &&
        IsEnabledLink(cell.row, cell.column)) {
        NotifyParent(cell.row, cell.column, ListNotify::kLinkClicked);
    }
    if (alive) {
        NotifyParent(cell.found ? cell.row : -1, cell.found ? cell.column : -1,
                     ListNotify::kLeftUp);
    }
}

// Qt sends a double click in place of the second press, so the press is handled here first, with
// modifiers ignored. A check box therefore toggles on this click too.
void GdiUIListCore::OnLButtonDblClk(QPoint point) {
    OnLButtonDown(0, point);
    const HeaderHit header = HitTestHeader(point);
    if (header.found && (header.flags & 1)) {
        AutoSizeColumn(header.column);
    }
    const CellHit cell = HitTestCell(point);
    NotifyParent(cell.found ? cell.row : -1, cell.found ? cell.column : -1,
                 ListNotify::kDoubleClick);
}

void GdiUIListCore::OnRButtonDown(int keys, QPoint point) {
    setFocus(Qt::MouseFocusReason);
    const CellHit cell = HitTestCell(point);
    // A right press on a selected row leaves a multiple selection intact.
    if (cell.found && !IsSelected(cell.row)) {
        SelectItem(cell.row, GetColumnId(cell.column), keys);
    }
}

void GdiUIListCore::OnRButtonUp(QPoint point) {
    const CellHit cell = HitTestCell(point);
    if (!cell.found) {
        // Done before kRightUp, so its receivers already find nothing selected.
        ResetSelection();
    }
    NotifyParent(cell.found ? cell.row : -1, cell.found ? cell.column : -1, ListNotify::kRightUp);
}

void GdiUIListCore::OnMouseMove(bool leftDown, QPoint point) {
    // Ends a capture whose button release never reached the list.
    if (!leftDown) {
        captured_ = false;
    }
    leaveArmed_ = true;
    if (captured_) {
        return;
    }
    const CellHit cell = HitTestCell(point);
    // Taken before the hot cell changes, so that the link being left can be repainted without its
    // hover look.
    const bool wasLink = IsEnabledLink(hotRow_, hotColumn_);
    if (!cell.found) {
        if (wasLink) {
            InvalidateCell(hotColumn_, hotRow_);
        }
        hotRow_ = hotColumn_ = -1;
    } else if (cell.row != hotRow_ || cell.column != hotColumn_) {
        if (wasLink) {
            InvalidateCell(hotColumn_, hotRow_);
        }
        hotRow_ = cell.row;
        hotColumn_ = cell.column;
    }
    if (IsEnabledLink(hotRow_, hotColumn_)) {
        InvalidateCell(hotColumn_, hotRow_);
        viewport()->setCursor(Qt::PointingHandCursor);
    } else {
        viewport()->unsetCursor();
    }
}

void GdiUIListCore::OnMouseLeave() {
    leaveArmed_ = false;
    viewport()->unsetCursor();
    if (hotRow_ != -1 || hotColumn_ != -1) {
        hotRow_ = hotColumn_ = -1;
        viewport()->update();
    }
}

void GdiUIListCore::OnMouseWheel(int delta) {
    // Qt reports 120 for one notch of a common wheel. With wheelLines_ 3 and rows 20 high, a notch
    // away from the user gives 3 lines and lowers the position by 60.
    const int lines = delta * wheelLines_ / 120;
    int position = VerticalPosition() - lines * rowHeight_;
    if (lines > 0) {
        position = std::max(0, position);
    }
    SetScrollPosition(position, 1, false);
    viewport()->update();
}

void GdiUIListCore::OnKeyDown(int key, bool control, bool shift) {
    CellHit focus = GetFocusCell();
    int row = focus.row;
    int column = focus.column;
    // A page moves n - 1 rows, so one row stays in view: with n 10, Page Down from row 3 goes to
    // 12. In an empty list last is -1, and SelectItem refuses whatever target results.
    const int n = GetVisibleRowCount(false);
    const int last = HookItemCount() - 1;
    const int lastColumn = std::max(0, ColumnCount() - 1);
    int target = row;
    bool moves = true;
    switch (key) {
        case Qt::Key_Down:
            target = std::min(row + 1, last);
            break;
        case Qt::Key_Up:
            target = std::max(row - 1, 0);
            break;
        case Qt::Key_PageDown:
            target = std::min(row + n - 1, last);
            break;
        case Qt::Key_PageUp:
            target = std::max(row - n + 1, 0);
            break;
        case Qt::Key_End:
            target = last;
            break;
        case Qt::Key_Home:
            target = 0;
            break;
        case Qt::Key_Left:
        case Qt::Key_Right: {
            moves = false;
            const bool left = key == Qt::Key_Left;
            if (cellSelection_) {
                SetFocusCell(row,
                             left ? std::max(0, column - 1) : std::min(lastColumn, column + 1));
            } else {
                const int step = control ? 50 : 5;
                const int position = HorizontalPosition() + (left ? -step : step);
                SetScrollPosition(std::clamp(position, 0, ClientWidth()), 0, false);
            }
            break;
        }
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            moves = false;
            if (control) {
                return;
            }
            if (cellSelection_) {
                SetFocusCell(row,
                             shift ? std::max(0, column - 1) : std::min(lastColumn, column + 1));
            }
            break;
        case Qt::Key_Space: {
            const int id = GetColumnId(column);
            if (row >= 0 && !(HookCellStyle(row, id) & CellStyle::kDisabled) &&
                HookCellType(row, id) == CellKind::kCheckBox) {
                ToggleCheck(row, id);
            }
            // Returns at once, since the selection code below would otherwise run for Space as
            // well.
            return;
        }
        default:
            return;
    }
    if (moves) {
        focusColumn_ = column;
        focusRow_ = target;
        EnsureVisible(target, column);
    }
    if (!control) {
        // With Control held only the focus moves. Otherwise the target is selected, and Shift
        // extends from the anchor: anchor 3 and focus 5 become rows 3 to 6 on Shift+Down. Left,
        // Right and Tab also come here, where a sole selected row sends no notification.
        SelectItem(focusRow_, focusColumn_ >= 0 ? focusColumn_ : column, shift ? kKeyShift : 0);
    }
}

void GdiUIListCore::keyPressEvent(QKeyEvent* event) {
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // Qt reports Shift+Tab as Key_Backtab, so that key is made to count as Shift.
    OnKeyDown(event->key(), event->modifiers() & Qt::ControlModifier,
              shift || event->key() == Qt::Key_Backtab);
}

void GdiUIListCore::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        OnLButtonDown(KeysOf(event->modifiers()), point);
    } else if (event->button() == Qt::RightButton) {
        OnRButtonDown(KeysOf(event->modifiers()), point);
    }
}

void GdiUIListCore::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        OnLButtonUp(KeysOf(event->modifiers()), point);
    } else if (event->button() == Qt::RightButton) {
        OnRButtonUp(point);
    }
}

void GdiUIListCore::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        OnLButtonDblClk(event->position().toPoint());
    }
}

void GdiUIListCore::mouseMoveEvent(QMouseEvent* event) {
    OnMouseMove(event->buttons() & Qt::LeftButton, event->position().toPoint());
}

void GdiUIListCore::wheelEvent(QWheelEvent* event) {
    OnMouseWheel(event->angleDelta().y());
    event->accept();
}

// The mouse leaves the viewport, not the list widget, so Leave is caught here. The base call must
// stay, as it passes mouse, wheel and paint events on to the handlers above.
bool GdiUIListCore::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave) {
        OnMouseLeave();
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// On false, QWidget passes Tab and Backtab on to keyPressEvent, which lets OnKeyDown move the
// focus cell.
bool GdiUIListCore::focusNextPrevChild(bool) {
    // The list keeps Tab for itself.
    return false;
}

void GdiUIListCore::focusInEvent(QFocusEvent*) {
    // PaintRow picks its selection colours by hasFocus(), so gaining or losing focus needs a
    // repaint.
    viewport()->update();
}

void GdiUIListCore::focusOutEvent(QFocusEvent*) {
    viewport()->update();
}

void GdiUIListCore::resizeEvent(QResizeEvent*) {
    // The giving column's width follows the viewport's.
    SetScrollPosition(-1, 3, true);
    viewport()->update();
}

// Shifting the pixels would carry the header along with the rows, so the view is drawn anew.
void GdiUIListCore::scrollContentsBy(int, int) {
    viewport()->update();
}

}  // namespace Client
