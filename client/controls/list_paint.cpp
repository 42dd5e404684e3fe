/*
 * Paints the list into its viewport: background, then rows, then the header. PaintRows steps down
 * from the first visible row and PaintRow across the columns, giving a cell to DrawGroupTitle or
 * HookDrawItem; DrawStandardCell draws a cell's focus background, image and text. Positions are
 * viewport pixels with the horizontal scroll offset already subtracted, and parts outside the clip
 * are skipped. The colours, fonts, strip_ and the hot and focus cells are only read here, so a
 * state change shows after the next update().
 */
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include "client/controls/drawing.h"
#include "client/controls/list_core.h"

namespace Client {
namespace {

// Centre wins when both style bits are set, and left is the fallback. Header titles pass their
// column flags through here too, so those use the same bits.
int AlignmentOf(int style) {
    int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    if (style & CellStyle::kCentre) {
        flags |= Qt::AlignHCenter;
    } else if (style & CellStyle::kRight) {
        flags |= Qt::AlignRight;
    } else {
        flags |= Qt::AlignLeft;
    }
    return flags;
}

}  // namespace

void GdiUIListCore::FillGradientRect(QPainter& painter, const Rect& rect, QColor top,
                                     QColor bottom) {
    // The Client:: prefix is needed: a plain call would find this member again and recurse without
    // end.
    Client::FillGradientRect(painter, rect, top, bottom);
}

void GdiUIListCore::DrawSelectionFrame(const Rect& rect, QPainter& painter, QColor outer,
                                       QColor inner) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The frame also fills its inside with the background colour, so a gradient has to be painted
    // after it.
    painter.setBrush(colours_.background);
    painter.setPen(QPen(outer, 1));
    // A one-pixel outline covers one pixel more than its rectangle's size, hence the - 1. The
    // inner frame lies one pixel further in on both sides, hence the - 3: for width 100 the two
    // rectangles are 99 and 97 wide.
    painter.drawRoundedRect(QRect(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1), 2.5,
                            2.5);
    painter.setPen(QPen(inner, 1));
    painter.drawRoundedRect(QRect(rect.left + 1, rect.top + 1, rect.Width() - 3, rect.Height() - 3),
                            1, 1);
    painter.restore();
}

void GdiUIListCore::paintEvent(QPaintEvent* event) {
    // A scroll area shows its content on the viewport, so the painter must be opened there and not
    // on the list itself.
    QPainter painter(viewport());
    DoPaint(painter, event->rect());
}

void GdiUIListCore::DoPaint(QPainter& painter, const QRect& clip) {
    painter.save();
    painter.fillRect(clip, colours_.background);
    PaintRows(painter, clip);
    // Comes after the rows, because a group icon taller than its row reaches up into the header
    // area.
    PaintHeader(painter, clip);
    painter.restore();
}

void GdiUIListCore::PaintRows(QPainter& painter, const QRect& clip) {
    if (clip.isEmpty()) {
        return;
    }
    Rect row{-HorizontalPosition(), HeaderHeight(), totalWidth_ - 1, 0};
    const int count = HookItemCount();
    for (int r = GetFirstVisibleRow(); r < count; ++r) {
        // The bottom is also the next row's top: with a header of 20 and rows of 18, the first
        // visible row spans 20 to 38 and the next starts at 38.
        row.bottom = row.top + rowHeight_;
        if (row.bottom >= clip.top() && row.right >= clip.left()) {
            // Tops only grow, so once a row starts below the clip the rest do too.
            if (row.top > clip.bottom() || row.left > clip.right()) {
                break;
            }
            PaintRow(row, painter, clip, r);
        }
        row.top = row.bottom;
    }
}

void GdiUIListCore::PaintRow(const Rect& rowRect, QPainter& painter, const QRect& clip, int row) {
    const bool active = hasFocus();
    if (IsSelected(row)) {
        if (styledSelection_) {
            DrawSelectionFrame(rowRect, painter,
                               active ? colours_.activeOuter : colours_.inactiveOuter,
                               active ? colours_.activeInner : colours_.inactiveInner);
            // Inset by 2 to leave both lines of the frame visible.
            FillGradientRect(
                painter, {rowRect.left + 2, rowRect.top + 2, rowRect.right - 2, rowRect.bottom - 2},
                active ? colours_.activeTop : colours_.inactiveTop,
                active ? colours_.activeBottom : colours_.inactiveBottom);
        } else {
            painter.fillRect(rowRect.ToQRect(), colours_.plainSelection);
        }
    }
    int left = rowRect.left;
    for (int column = 0; column < ColumnCount(); ++column) {
        const GdiUIListItem& item = columns_[static_cast<std::size_t>(column)];
        const int width = ShownWidth(static_cast<std::size_t>(column));
        const Rect cell{left, rowRect.top, left + width - 1, rowRect.bottom};
        // Moved on before the skips below, so that a column left undrawn still takes up its width.
        // With left 0 and width 80 the cell is 0 to 79 and the next starts at 80.
        left = cell.right + 1;
        if (cell.right < clip.left() || width == 1) {
            continue;
        }
        if (cell.left > clip.right()) {
            break;
        }
        const int kind = HookCellType(row, item.id);
        if (kind == CellKind::kSkipped) {
            continue;
        }
        if (kind == CellKind::kGroupTitle) {
            DrawGroupTitle(column, row, cell, painter);
            // A group title ends the row; the columns after it are not drawn.
            break;
        }
        // Guards the next cell against any pen, font or clip the hook leaves behind.
        painter.save();
        HookDrawItem(row, column, cell, painter);
        painter.restore();
    }
}

QColor GdiUIListCore::DefaultCellTextColor(bool hot, int kind) const {
    // Only kLink changes colour under the mouse; kLinkLook keeps the text colour.
    return hot && kind == CellKind::kLink ? colours_.hotLink : colours_.text;
}

void GdiUIListCore::DrawCellText(QPainter& painter, const Rect& rect, const QString& text,
                                 int style) {
    const QRect area = rect.ToQRect();
    // The width is held at 0 or more, as a narrow column can leave a negative one after padding.
    const QString elided =
        painter.fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, area.width()));
    painter.drawText(area, AlignmentOf(style), elided);
}

void GdiUIListCore::DrawStandardCell(int row, int column, const Rect& cell, QPainter& painter) {
    const int id = GetColumnId(column);
    const QString text = HookItemText(row, id);
    const int image = HookItemImage(row, id);
    const int kind = HookCellType(row, id);
    const int style = HookCellStyle(row, id);
    const CellHit focus = GetFocusCell();
    const bool focused = cellSelection_ && focus.row == row && focus.column == column;
    if (focused) {
        if (!styledSelection_) {
            painter.fillRect(cell.ToQRect(), colours_.focusedCell);
        } else if (hasFocus()) {
            DrawSelectionFrame(cell, painter, colours_.activeOuter, colours_.activeInner);
            FillGradientRect(painter,
                             {cell.left + 2, cell.top + 2, cell.right - 2, cell.bottom - 2},
                             colours_.focusedTop, colours_.focusedBottom);
        }
    }
    Rect textRect = cell;
    // PaintHeader uses the same padding, so titles line up with the text: for column 0 at 0 to 79
    // both run from 8 to 75. Change the two together.
    textRect.left += (column == 0 ? 4 : 3) + 4;
    textRect.right -= 4;
    // The strip holds square images side by side, so its height is also their width: at height 16,
    // image 2 starts at x 32.
    const int s = strip_.isNull() ? 0 : strip_.height();
    auto blend = [&](int x, int index) {
        const int y = (cell.top + cell.bottom) / 2 - s / 2;
        // Target and source are cut to the same size, so an image that meets the cell's edge is
        // cropped and not squeezed. With s 16, x 70 and a right edge of 79, 9 columns of it are
        // drawn.
        const int w = std::min(s, cell.right - x);
        const int h = std::min(s, cell.bottom - y);
        if (w > 0 && h > 0) {
            painter.drawImage(QRect(x, y, w, h), strip_, QRect(index * s, 0, w, h));
        }
    };
    if (s > 0 && image != -1) {
        // Without text the image is centred; with text it stands in front, and the text moves
        // right by its size plus 4.
        const int x = text.isEmpty() ? (textRect.left + textRect.right) / 2 - s / 2 : textRect.left;
        blend(x, image);
        textRect.left += s + 4;
    }
    if (textRect.IsEmpty()) {
        return;
    }
    // Set anew for each cell; a link below may replace both font and pen.
    painter.setFont(normal_);
    painter.setPen(IsSelected(row) && !focused ? colours_.selectedText : colours_.text);
    switch (kind) {
        case CellKind::kBlank:
        case CellKind::kCheckBox:
        case CellKind::kBlank2:
            if (kind == CellKind::kCheckBox && s > 0) {
                // Check boxes take images 0 and 1 of the same strip, 1 for the exact text "true"
                // that ToggleCheck writes.
                blend((textRect.left + textRect.right) / 2 - s / 2 - 1,
                      text == QLatin1String("true") ? 1 : 0);
            }
            return;
        case CellKind::kLink:
        case CellKind::kLinkLook: {
            const bool hot = row == hotRow_ && column == hotColumn_;
            painter.setPen(HookCellTextColor(hot, row, column, kind));
            if (hot && !(style & CellStyle::kDisabled)) {
                painter.setFont(underlined_);
            }
            DrawCellText(painter, textRect, text, style);
            return;
        }
        case CellKind::kOwnerDrawn:
            // The hook gets the area left after padding and image, with the normal font and the
            // text pen already set.
            HookDrawCell(textRect, painter, row, column);
            return;
        default:
            if (!text.isEmpty()) {
                DrawCellText(painter, textRect, text, style);
            }
    }
}

void GdiUIListCore::DrawGroupTitle(int column, int row, const Rect& cell, QPainter& painter) {
    // A null image has height 0, so without an icon the title simply starts 3 pixels in, or 4 in
    // column 0.
    const int icon = imageList_.height();
    if (!imageList_.isNull()) {
        painter.drawImage(QPoint(cell.left, cell.bottom - icon), imageList_,
                          QRect(0, 0, icon, icon));
    }
    const int id = GetColumnId(column);
    const QString text = HookItemText(row, id);
    const int style = HookCellStyle(row, id);
    painter.save();
    painter.setFont(bold_);
    painter.setPen(colours_.text);
    DrawCellText(painter,
                 {cell.left + icon + 3 + (column == 0 ? 1 : 0), cell.top, cell.right, cell.bottom},
                 text, style);
    painter.restore();
    // Drawn after restore(), so it takes the caller's pen. The bottom belongs to the next row,
    // which makes bottom - 1 the last line of this one.
    painter.drawLine(cell.left + 2, cell.bottom - 1, cell.right - 2, cell.bottom - 1);
}

void GdiUIListCore::PaintHeader(QPainter& painter, const QRect& clip) {
    if (!headerShown_ || clip.isEmpty() || HeaderHeight() <= clip.top()) {
        return;
    }
    const int h = HeaderHeight();
    painter.fillRect(QRect(0, 0, ClientWidth(), h), colours_.headerBackground);
    // The header follows the horizontal scroll only; its top stays at 0.
    int left = -HorizontalPosition();
    int visited = 0;
    for (int column = 0; column < ColumnCount(); ++column) {
        const GdiUIListItem& item = columns_[static_cast<std::size_t>(column)];
        const int width = ShownWidth(static_cast<std::size_t>(column));
        const Rect r{left, 0, left + width, h};
        left = r.right;
        if (r.right < clip.left()) {
            continue;
        }
        if (r.left > clip.right()) {
            break;
        }
        visited += width;
        // A shadow line on the column's last pixel and a light one on the next column's first
        // together form a groove.
        painter.fillRect(QRect(r.right - 1, 4, 1, h - 8), colours_.headerShadow);
        painter.fillRect(QRect(r.right, 4, 1, h - 8), colours_.headerLight);
        Rect title{r.left + (column == 0 ? 4 : 3) + 4, 1, r.right - 5, h + 1};
        if (!title.IsEmpty() && !item.title.isEmpty()) {
            painter.setFont(normal_);
            painter.setPen(colours_.headerText);
            DrawCellText(painter, title, item.title, item.flags);
        }
    }
    // The border is drawn only if some column fell within the clip. It is 2 wider than the client
    // area, so its right edge lies beyond it.
    if (visited > 0) {
        Draw3dRect(painter, 0, 0, ClientWidth() + 2, h, colours_.headerLight,
                   colours_.headerShadow);
    }
}

}  // namespace Client
