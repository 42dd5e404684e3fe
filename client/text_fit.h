#pragma once
// Wrapped plain texts (and one-line links) laid out one under the other in an area, each label as
// tall as its text, the block centred vertically; while they do not fit, their font shrinks step
// by step down to a floor; or a text kept at its size and cut to the lines that fit. Used by the
// pop-ups and the bar under the slideshow. Interface thread only; StackInArea moves, sizes and
// shows or hides the labels it is given and nothing else.
#include <QFont>
#include <QLabel>
#include <QRect>
#include <QString>
#include <vector>

namespace Client {

// The labels in font (its point size, or its pixel size for a font given in pixels), made smaller
// by half a point (a pixel) at a time while they do not fit, never below minimum.
void StackInArea(const std::vector<QLabel*>& labels, const QRect& area, QFont font, double minimum);

// The text wrapped at word breaks to width in font, as lines joined by '\n'; past the last of
// lines (at least one) the rest is cut, the last line ending in an ellipsis where it was cut.
QString ElideToLines(const QString& text, const QFont& font, int width, int lines);

}  // namespace Client
