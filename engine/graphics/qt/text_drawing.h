#pragma once
// Drawing of label texts (private to the engine): white anti-aliased text in the label font
// ("Verdana", or the closest installed face), its size in points at 96 pixels per inch. A text
// that fits the rectangle's width is drawn on one line centred both ways; a wider one is wrapped
// at words, centred horizontally, its block starting (height - block height) / 2 from the top,
// or, for a one-line text (a caption over its bar, where a second line would cover the line
// under it), cut with an ellipsis; a text fitted to its rectangle is wrapped from its top, made
// smaller (to two thirds of its size at most) while it is too long, and then cut at the last line
// that fits with an ellipsis (its block from the top, or in the middle). Ampersands are drawn as
// they are. Needs a QGuiApplication (fonts); any thread.
#include <QImage>
#include <QRect>

#include <string>

namespace Engine::Graphics::Render {

// Pixel height of a font of the given points (points x 96 / 72, rounded half away from zero).
int PointsToPixels(int points);
// Draws nothing for an empty text or a size of 0 points.
enum class TextLines { Wrapped, One, Fitted, FittedMiddle };
void DrawTextOnImage(QImage& image, const QRect& rect, const std::wstring& text, int points,
                     bool bold, TextLines lines = TextLines::Wrapped);

}  // namespace Engine::Graphics::Render
