/*
 * Paints a label's text in white onto an image in memory. DrawTextOnImage turns points into a
 * pixel size, builds the font and measures the text, then draws it itself or hands the two fitted
 * modes to DrawFitted. That helper splits the text with WrapLines, shrinks or cuts it to the
 * rectangle's height and paints the lines one by one.
 */
#include "engine/graphics/qt/text_drawing.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <QTextLayout>

#include <algorithm>

namespace Engine::Graphics::Render {

namespace {

// The text wrapped at words to width: each line's text.
QStringList WrapLines(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how much text the line takes, so it must be set before textStart and
        // textLength are read.
        line.setLineWidth(width);
        lines.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

// The text fitted into rect from its top: smaller while too long, then cut at the last line.
void DrawFitted(QImage& image, const QRect& rect, const QString& text, QFont font, bool middle) {
    // A font of 20 pixels may shrink to 13, since 40 / 3 is cut to a whole number.
    const int floor = std::max(1, font.pixelSize() * 2 / 3);
    QStringList lines = WrapLines(text, font, rect.width());
    while (lines.size() * QFontMetrics(font).lineSpacing() > rect.height() &&
           font.pixelSize() > floor) {
        // A smaller size breaks the lines elsewhere, so the text is wrapped again before the next
        // height test.
        font.setPixelSize(font.pixelSize() - 1);
        lines = WrapLines(text, font, rect.width());
    }
    const QFontMetrics metrics(font);
    const int room = std::max(1, rect.height() / metrics.lineSpacing());
    if (lines.size() > room) {
        // With room for 3 of 5 lines, the first 2 stay and the last 3 are joined into one, which
        // elidedText then shortens to the width.
        QStringList rest = lines.mid(room - 1);
        lines = lines.mid(0, room - 1);
        lines.push_back(
            metrics.elidedText(rest.join(QLatin1Char(' ')), Qt::ElideRight, rect.width()));
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.setClipRect(rect);
    int top = rect.top();
    if (middle) {
        top += std::max(
            0, (rect.height() - static_cast<int>(lines.size()) * metrics.lineSpacing()) / 2);
    }
    for (const QString& shown : lines) {
        painter.drawText(QRect(rect.left(), top, rect.width(), metrics.lineSpacing()),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, shown);
        top += metrics.lineSpacing();
    }
}

}  // namespace

int PointsToPixels(int points) {
    // Half the divisor is added before the division, which cuts towards zero: 11 points give 1056,
    // then 1092 / 72 = 15. Negative sizes mirror this, and the wide type keeps the product from
    // overflowing.
    const long long scaled = static_cast<long long>(points) * 96;
    return static_cast<int>(scaled >= 0 ? (scaled + 36) / 72 : (scaled - 36) / 72);
}

void DrawTextOnImage(QImage& image, const QRect& rect, const std::wstring& text, int points,
                     bool bold, TextLines lines) {
    const int pixels = PointsToPixels(points);
    if (text.empty() || pixels <= 0 || image.isNull()) {
        return;
    }
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(pixels);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setStyleStrategy(QFont::PreferAntialias);
    const QString line = QString::fromStdWString(text);
    const QFontMetrics metrics(font);

    if (lines == TextLines::Fitted || lines == TextLines::FittedMiddle) {
        // DrawFitted opens its own painter, and an image takes one active painter at a time, so
        // this branch returns before the painter below is made.
        DrawFitted(image, rect, line, font, lines == TextLines::FittedMiddle);
        return;
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(Qt::white);
    if (metrics.horizontalAdvance(line) > rect.width() && lines == TextLines::One) {
        painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine,
                         metrics.elidedText(line, Qt::ElideRight, rect.width()));
    } else if (metrics.horizontalAdvance(line) > rect.width()) {
        const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
        // Measured with the same flags as the drawing below, so that both wrap alike.
        const QRect block = metrics.boundingRect(rect, flags, line);
        const int top = (rect.bottom() + 1 - block.height() - rect.top()) / 2;
        painter.drawText(QRect(rect.left(), top, rect.width(), rect.bottom() + 1 - top), flags,
                         line);
    } else {
        painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, line);
    }
}

}  // namespace Engine::Graphics::Render
