/*
 * Builds the text, icon, emphasized and check box buttons by drawing their four state cells into a
 * strip at run time instead of loading a finished one. In each kind, Create runs the base
 * creation, sets the style and font, then calls RenderStates, which measures the caption, sizes
 * the cell, draws the cells and hands the strip to the base. The base button then paints and fades
 * it like a loaded image. Captions and colours are baked in, so a changed field shows only once
 * RenderStates runs again.
 */
#include "client/controls/button_kinds.h"

#include <QPainter>

#include "client/controls/drawing.h"
#include "client/controls/fonts.h"

namespace Client {
namespace {

using client::theme::font_manager;

QImage NewStrip(int cellWidth, int cellHeight) {
    // Each side is at least 1 because a zero-sized QImage is null and cannot be painted on. The
    // transparent fill lets the parent's pixels show around the drawing.
    QImage strip(std::max(1, 4 * cellWidth), std::max(1, cellHeight),
                 QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    return strip;
}

void Prepare(QPainter& painter, const QFont& font) {
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    painter.setFont(font);
}

// State colours of the bare-text kinds: grey, normal, hot, white.
QColor TextStateColour(int state, QColor normal, QColor hot) {
    // The states are numbered as the base button numbers its cells; white stands for pressed.
    switch (state) {
        case 0:
            return QColor(128, 128, 128);
        case 1:
            return normal;
        case 2:
            return hot;
        default:
            return QColor(255, 255, 255);
    }
}

void DrawLine(QPainter& painter, int x, int y, const QString& text, QColor colour) {
    painter.setPen(colour);
    // The rectangle is far wider than a caption, so the text is neither clipped nor wrapped and
    // only its top left corner matters.
    painter.drawText(QRect(x, y, 10000, painter.fontMetrics().height()),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

}  // namespace

GdiUITextButtonImpl::GdiUITextButtonImpl(QWidget* parent, int id, std::wstring caption)
    : GdiUIButtonBaseImpl(parent, id, 0, 0, {}), text(std::move(caption)) {}

bool GdiUITextButtonImpl::Create() {
    GdiUIButtonBaseImpl::Create();
    SetStyle(kStyleTransparent);
    // The font has to be set before RenderStates, which measures and draws with font().
    setFont(font_manager::instance()->Font(bold ? 9 : 4));
    RenderStates();
    return true;
}

void GdiUITextButtonImpl::RenderStates() {
    const QString caption = QString::fromStdWString(text);
    const QSize size = MeasureText(font(), caption);
    // Leaves 2 pixels at each side and 1 above and below. A caption of 60 by 14 gives a cell of 64
    // by 16 and a strip 256 wide; the hot caption starts at 2 * 64 + 2 = 130.
    cellWidth = 4 + size.width();
    cellHeight = 2 + size.height();
    QImage strip = NewStrip(cellWidth, cellHeight);
    if (!caption.isEmpty()) {
        QPainter painter(&strip);
        Prepare(painter, font());
        for (int i = 0; i < 4; ++i) {
            DrawLine(painter, i * cellWidth + 2, (cellHeight - size.height()) / 2, caption,
                     TextStateColour(i, normalTextColor, hotTextColor));
        }
    }
    SetImage(std::move(strip));
    ResizeToCell({cellWidth, cellHeight});
}

GdiUIFlatButtonImpl::GdiUIFlatButtonImpl(QWidget* parent, std::wstring caption)
    : GdiUIButtonBaseImpl(parent, kControlId, 0, 0, {}), text(std::move(caption)) {}

bool GdiUIFlatButtonImpl::Create() {
    GdiUIButtonBaseImpl::Create();
    SetStyle(kStyleTransparent);
    setFont(font_manager::instance()->Font(10));
    RenderStates();
    return true;
}

void GdiUIFlatButtonImpl::RenderStates() {
    const QImage icon = LoadImageResource(iconId);
    // The icon resource is itself a strip of square cells, so its height is also the width of one
    // cell. A missing icon gives 0 and leaves a button of text alone.
    const int side = icon.isNull() ? 0 : icon.height();
    const QString caption = QString::fromStdWString(text);
    const QSize size = MeasureText(font(), caption);
    cellWidth = 4 + side;
    cellHeight = 2 + side;
    if (!caption.isEmpty()) {
        // With a 16 pixel icon and a caption of 50 by 20, the cell is 4 + 16 + 50 = 70 wide and
        // max(18, 20) = 20 high. The icon sits at (2, 2) and the text starts at 2 + 16 + 2 = 20.
        cellWidth += size.width();
        cellHeight = std::max(cellHeight, size.height());
    }
    QImage strip = NewStrip(cellWidth, cellHeight);
    {
        QPainter painter(&strip);
        Prepare(painter, font());
        for (int i = 0; i < 4; ++i) {
            const int x = i * cellWidth + 2;
            if (side > 0) {
                painter.drawImage(QPoint(x, (cellHeight - side) / 2), icon,
                                  QRect(i * side, 0, side, side));
            }
            if (!caption.isEmpty()) {
                DrawLine(painter, x + (side > 0 ? side + 2 : 0), (cellHeight - size.height()) / 2,
                         caption, TextStateColour(i, normalTextColor, hotTextColor));
            }
        }
    }
    SetImage(std::move(strip));
    ResizeToCell({cellWidth, cellHeight});
}

GdiUIEmphasizedButtonBase::GdiUIEmphasizedButtonBase(QWidget* parent, int id, std::wstring caption,
                                                     Look colours)
    : GdiUIButtonBaseImpl(parent, id, 0, 0, {}), text(std::move(caption)), look(colours) {}

bool GdiUIEmphasizedButtonBase::Create() {
    GdiUIButtonBaseImpl::Create();
    SetStyle(kStyleTransparent);
    setFont(font_manager::instance()->Font(9));
    RenderStates();
    return true;
}

void GdiUIEmphasizedButtonBase::RenderStates() {
    const QString caption = QString::fromStdWString(text);
    const QSize size = MeasureText(font(), caption);
    cellWidth = 2 * look.marginX;
    cellHeight = 2 * look.marginY;
    if (!caption.isEmpty()) {
        cellWidth += size.width();
        // A captioned button is at least 22 high: margins of 3 around a 14 pixel caption make 20,
        // which is raised to 22. Without a caption the margins alone set the size.
        cellHeight = std::max(22, cellHeight + size.height());
    }
    QImage strip = NewStrip(cellWidth, cellHeight);
    {
        QPainter painter(&strip);
        Prepare(painter, font());
        for (int i = 0; i < 4; ++i) {
            const int x = i * cellWidth;
            // The shape stops short of the cell's right and bottom edges, leaving room for the
            // outline so that it does not run into the next cell.
            const auto path = CreateRoundedRectPath(x, 0, x + cellWidth - 2, cellHeight - 2);
            if (i < 2) {
                painter.fillPath(*path, QColor::fromRgba(look.fill[i]));
            } else {
                // The gradient runs only from top to bottom, so the cell's x does not matter. The
                // look holds flat fills for disabled and normal, and gradients for hot and
                // pressed, hence the i - 2.
                QLinearGradient gradient(0, 0, 0, cellHeight - 2);
                gradient.setColorAt(0, QColor::fromRgba(look.gradient[i - 2][0]));
                gradient.setColorAt(1, QColor::fromRgba(look.gradient[i - 2][1]));
                painter.fillPath(*path, gradient);
            }
            painter.setPen(QPen(QColor::fromRgba(look.outline), 1));
            painter.drawPath(*path);
            if (!caption.isEmpty()) {
                DrawLine(painter, x + look.marginX, (cellHeight - size.height()) / 2, caption,
                         i == 0 ? QColor(128, 128, 128) : QColor(255, 255, 255));
            }
        }
    }
    SetImage(std::move(strip));
    ResizeToCell({cellWidth, cellHeight});
}

GdiUICheckBoxImpl::GdiUICheckBoxImpl(QWidget* parent, int id, std::wstring caption)
    : GdiUIButtonBaseImpl(parent, id, 0, 0, {}), text(std::move(caption)) {}

bool GdiUICheckBoxImpl::Create() {
    GdiUIButtonBaseImpl::Create();
    setFont(font_manager::instance()->Font(5));
    SetStyle(kStyleTransparent);
    // The offset picks the half of the box image to draw from: cells 0 to 3 are the unchecked
    // states, 4 to 7 the checked ones.
    RenderStates(checked == 1 ? 4 : 0);
    return true;
}

void GdiUICheckBoxImpl::OnClick() {
    // A value other than 0 or 1 is left as it is by a click and drawn as unchecked. The base runs
    // this hook before it emits the clicked code, so a receiver already finds the new value.
    if (checked == 0 || checked == 1) {
        checked = 1 - checked;
    }
    RenderStates(checked == 1 ? 4 : 0);
}

void GdiUICheckBoxImpl::RenderStates(int offset) {
    const QImage box = LoadImageResource(195);
    const int side = box.isNull() ? 0 : box.height();
    const QString caption = QString::fromStdWString(text);
    const QSize size = MeasureText(font(), caption);
    int w = side;
    if (!caption.isEmpty()) {
        // The 2 pixel gap is added only when there are both a box and a caption. A 13 pixel box
        // with a caption of 40 by 15 gives a cell 55 wide and max(14, 16) = 16 high.
        w = side > 0 ? side + 2 + size.width() : size.width();
    }
    const int h = std::max(side + 1, size.height() + 1);
    cellWidth = w;
    QImage strip = NewStrip(w, h);
    {
        QPainter painter(&strip);
        // The box carries its parent's pixels in its own images.
        const QPixmap under = CreateParentBackgroundBrush(this, parentWidget());
        // The parent's pixels go in first, as the box and caption are drawn over them.
        painter.drawTiledPixmap(strip.rect(), under);
        Prepare(painter, font());
        for (int i = 0; i < 4; ++i) {
            const int x = i * w;
            if (side > 0) {
                // For a checked, hot box 13 pixels wide the source starts at 13 * (4 + 2) = 78.
                painter.drawImage(QPoint(x, (h - side) / 2), box,
                                  QRect(side * (offset + i), 0, side, side));
            }
            if (!caption.isEmpty()) {
                DrawLine(painter, x + side + (side > 0 ? 2 : 0), (h - size.height()) / 2, caption,
                         i == 0 ? QColor(120, 120, 120) : QColor(0, 0, 0));
            }
        }
    }
    SetImage(std::move(strip));
    ResizeToCell({w, h});
}

}  // namespace Client
