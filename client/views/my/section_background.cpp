/*
 * Paints a section's backdrop in layers, later ones covering earlier: white, grey band, gradient,
 * dividing line.
 */
#include "client/views/my/section_background.h"

#include "client/controls/drawing.h"

namespace Client {

void PaintSectionBackground(QPainter& painter, const QRect& area) {
    painter.fillRect(area, Qt::white);
    painter.fillRect(QRect(area.left(), area.top(), area.width(), kSectionBandBottom),
                     QColor(230, 230, 230));
    // QRect::right() is the last column inside, hence the added 1.
    FillGreyGradient({area.left(), area.top(), area.right() + 1, area.top() + 6}, painter);
    painter.fillRect(QRect(area.left(), area.top() + kSectionBandBottom, area.width() - 1, 1),
                     QColor(154, 154, 154));
}

}  // namespace Client
