#pragma once
// The dark background of the bars above and below the slideshow: a one-pixel frame in
// RGB(30, 30, 30) and, inside it, a grey-to-black band down to the middle line, black, and a
// black-to-grey band over the last 9 pixels. User-interface thread.
#include <QRect>

class QPainter;

namespace Client {

void PaintBarBackground(QPainter& painter, const QRect& client);

}  // namespace Client
