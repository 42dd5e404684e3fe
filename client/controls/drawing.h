#pragma once
// Drawing helpers of the owner-drawn controls and views: the program's pictures as images with
// alpha, a snapshot of a parent's pixels under a child, a region from an image's alpha, the
// vertical gradients and the rounded outline of the emphasized buttons. User-interface thread;
// failures show only in the result (null image, white snapshot, empty region).
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPixmap>
#include <QRegion>
#include <QSize>
#include <QString>
#include <memory>
#include <string>

#include "client/controls/rect.h"

class QPainter;
class QWidget;
class QFont;

namespace Client {

// A resource of the program's table (type L"PNG", L"BMP" ...) as a premultiplied 32-bit image;
// null when there is none or it does not decode.
QImage LoadImageResource(int id, const std::wstring& type = L"PNG");
// A picture file as a premultiplied 32-bit image; null when it cannot be read.
QImage LoadImageFile(const QString& path);

// The parent's own pixels (its background and painting, no children) under the child, child-sized;
// plain white when the parent has no area.
QPixmap CreateParentBackgroundBrush(const QWidget* child, const QWidget* parent);

// The pixels whose alpha is above the threshold; empty for a null image.
QRegion CreateRegionFromAlpha(const QImage& image, int threshold);

void FillGreyGradient(const Rect& rect, QPainter& painter);
// Top colour at the top, middle colour at bottom / 2 (not halfway), bottom colour at the bottom.
void FillThreeColorGradient(QColor top, QColor middle, QColor bottom, QPainter& painter,
                            const Rect& rect);
// A vertical two-colour gradient over the rectangle.
void FillGradientRect(QPainter& painter, const Rect& rect, QColor top, QColor bottom);
// One-pixel lines: top and left in the first colour, right and bottom in the second.
void Draw3dRect(QPainter& painter, int x, int y, int width, int height, QColor topLeft,
                QColor bottomRight);

// The rounded outline of the emphasized buttons; corner squares of (shorter side x 38 / 100).
std::shared_ptr<QPainterPath> CreateRoundedRectPath(int left, int top, int right, int bottom);

// A one-line text's size in a font: advance width and line height, whole pixels.
QSize MeasureText(const QFont& font, const QString& text);

}  // namespace Client
