#pragma once
// The background every My Lumivale section paints first: white, a light grey band along the top
// with a shadow under the bars, and a grey line under the band. Interface thread.
#include <QPainter>
#include <QRect>

namespace Client {

// The bottom edge of the band (the line is drawn there).
constexpr int kSectionBandBottom = 45;

void PaintSectionBackground(QPainter& painter, const QRect& area);

}  // namespace Client
