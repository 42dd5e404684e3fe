/*
 * Paints a frame and, inside it, three bands from top to bottom, each starting on the row where
 * the previous one ends.
 */
#include "client/views/bar_background.h"

#include <QPainter>

#include "client/controls/drawing.h"

namespace Client {

void PaintBarBackground(QPainter& painter, const QRect& client) {
    const QColor frame(30, 30, 30);
    Draw3dRect(painter, client.x(), client.y(), client.width(), client.height(), frame, frame);
    // Inside the frame: top T, bottom B (exclusive).
    const int left = client.x() + 1;
    const int right = client.x() + client.width() - 1;
    const int top = client.y() + 1;
    const int bottom = client.y() + client.height() - 1;
    // For a bar 60 high at y 0, top is 1, bottom 59 and middle 29: the bands cover 1 to 29, 29 to
    // 50 and 50 to 59.
    const int middle = (bottom - 1) / 2;
    auto grey = [](int v) { return QColor(v, v, v); };
    FillGradientRect(painter, {left, top, right, middle}, grey(0x37), grey(0x1E));
    painter.fillRect(QRect(left, middle, right - left, bottom - 9 - middle), Qt::black);
    FillGradientRect(painter, {left, bottom - 9, right, bottom}, Qt::black, grey(0x14));
}

}  // namespace Client
