/*
 * Loads pictures, captures a parent's background, and builds the gradients, edges, outlines and
 * text sizes that owner-drawn controls need. The functions keep no state between calls, so they
 * can be called in any order. Both picture loaders end in the same premultiplied format, and the
 * grey and three-colour fills are built on FillGradientRect.
 */
#include "client/controls/drawing.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QWidget>
#include <cmath>

#include "logic/slideshow/resources.h"

namespace Client {

QImage LoadImageResource(int id, const std::wstring& type) {
    const auto* entry = Logic::FindResource(static_cast<unsigned>(id), type);
    if (!entry) {
        return {};
    }
    // The decoder recognises the format from the bytes; the type only selects the table entry.
    QImage image = QImage::fromData(entry->Bytes, static_cast<int>(entry->Size));
    return image.isNull() ? QImage() : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage LoadImageFile(const QString& path) {
    QImage image(path);
    return image.isNull() ? QImage() : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QPixmap CreateParentBackgroundBrush(const QWidget* child, const QWidget* parent) {
    const QSize size = child ? child->size() : QSize();
    // A null child gives an empty size and returns here, so the code below can use the child; the
    // result is then a single white pixel.
    if (!parent || parent->size().isEmpty() || size.isEmpty()) {
        QPixmap white(size.isEmpty() ? QSize(1, 1) : size);
        white.fill(Qt::white);
        return white;
    }
    const QPoint at = child->mapTo(parent, QPoint(0, 0));
    QPixmap snapshot(size);
    // A new pixmap has undefined contents, so parts of the child outside the parent would
    // otherwise show garbage.
    snapshot.fill(Qt::white);
    // Leaving out the DrawChildren flag keeps the child itself out of its own background.
    const_cast<QWidget*>(parent)->render(&snapshot, QPoint(), QRegion(QRect(at, size)),
                                         QWidget::DrawWindowBackground);
    return snapshot;
}

QRegion CreateRegionFromAlpha(const QImage& source, int threshold) {
    if (source.isNull()) {
        return {};
    }
    // Fixes the layout at 32 bits a pixel, which reading a row as QRgb depends on.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    QRegion region(0, 0, image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int x = 0;
        while (x < image.width()) {
            if (qAlpha(row[x]) > threshold) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < image.width() && qAlpha(row[x]) <= threshold) {
                ++x;
            }
            // Starts from the full rectangle and cuts out whole runs, not single pixels. With
            // threshold 128, alphas 0, 0, 255, 0 remove x 0 to 1 and then x 3, leaving x 2; an
            // alpha equal to the threshold is removed.
            region -= QRegion(start, y, x - start, 1);
        }
    }
    return region;
}

void FillGradientRect(QPainter& painter, const Rect& rect, QColor top, QColor bottom) {
    if (rect.IsEmpty()) {
        return;
    }
    QLinearGradient gradient(0, rect.top, 0, rect.bottom);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.fillRect(rect.ToQRect(), gradient);
}

void FillGreyGradient(const Rect& rect, QPainter& painter) {
    FillGradientRect(painter, rect, QColor(60, 60, 60), QColor(230, 230, 230));
}

void FillThreeColorGradient(QColor top, QColor middle, QColor bottom, QPainter& painter,
                            const Rect& rect) {
    // For a rectangle from 10 to 40 the middle colour falls at 20, not 25.
    const int mid = rect.bottom / 2;
    FillGradientRect(painter, {rect.left, rect.top, rect.right, mid}, top, middle);
    FillGradientRect(painter, {rect.left, mid, rect.right, rect.bottom}, middle, bottom);
}

void Draw3dRect(QPainter& painter, int x, int y, int width, int height, QColor topLeft,
                QColor bottomRight) {
    // The top and left lines stop one pixel short, so the upper right and lower left corners take
    // the second colour.
    painter.fillRect(QRect(x, y, width - 1, 1), topLeft);
    painter.fillRect(QRect(x, y, 1, height - 1), topLeft);
    painter.fillRect(QRect(x + width - 1, y, 1, height), bottomRight);
    painter.fillRect(QRect(x, y + height - 1, width, 1), bottomRight);
}

std::shared_ptr<QPainterPath> CreateRoundedRectPath(int left, int top, int right, int bottom) {
    if (left > right) {
        std::swap(left, right);
    }
    if (top > bottom) {
        std::swap(top, bottom);
    }
    const int shorter = std::min(right - left, bottom - top);
    // This is the arc's diameter, so the radius is half of it: 100 by 40 gives 40 * 38 / 100 = 15,
    // a radius of 7.5.
    const int d = shorter * 38 / 100;
    auto path = std::make_shared<QPainterPath>();
    path->setFillRule(Qt::OddEvenFill);
    // Moves to the top of the upper right arc without drawing. The negative sweeps then run
    // clockwise, and arcTo adds the straight sides between corners.
    path->arcMoveTo(right - d, top, d, d, 90);
    path->arcTo(right - d, top, d, d, 90, -90);
    path->arcTo(right - d, bottom - d, d, d, 0, -90);
    path->arcTo(left, bottom - d, d, d, 270, -90);
    path->arcTo(left, top, d, d, 180, -90);
    path->lineTo(left + d, top);
    path->lineTo(right - (shorter * 38) / 200, top);
    path->closeSubpath();
    return path;
}

QSize MeasureText(const QFont& font, const QString& text) {
    // Empty text has no height either, where the metrics would still report a full line.
    if (text.isEmpty()) {
        return {0, 0};
    }
    const QFontMetricsF metrics(font);
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text))),
            static_cast<int>(std::ceil(metrics.height()))};
}

}  // namespace Client
