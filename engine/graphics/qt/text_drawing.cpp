#include "engine/graphics/qt/text_drawing.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

namespace Engine::Graphics::Render {

int PointsToPixels(int points) {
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

    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(Qt::white);
    if (metrics.horizontalAdvance(line) > rect.width() && lines == TextLines::One) {
        painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine,
                         metrics.elidedText(line, Qt::ElideRight, rect.width()));
    } else if (metrics.horizontalAdvance(line) > rect.width()) {
        const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
        const QRect block = metrics.boundingRect(rect, flags, line);
        const int top = (rect.bottom() + 1 - block.height() - rect.top()) / 2;
        painter.drawText(QRect(rect.left(), top, rect.width(), rect.bottom() + 1 - top), flags,
                         line);
    } else {
        painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, line);
    }
}

}  // namespace Engine::Graphics::Render
