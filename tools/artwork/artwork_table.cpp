#include <QFont>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include "tools/artwork/artwork.h"

namespace artwork {
namespace {

// The owner caption's background. It lies on the lower half of the description bar, so it is left
// clear: the owner's name reads as the bar's second line instead of a box over it.
void OwnerStrip(QPainter& p, QSize size) {
    p.fillRect(QRect(QPoint(0, 0), size), Qt::transparent);
}

// The description caption's background: a dark translucent bar with rounded ends.
void DescriptionBar(QPainter& p, QSize size) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 60), 1.5));
    p.setBrush(QColor(16, 16, 20, 190));
    p.drawRoundedRect(QRectF(0.75, 0.75, size.width() - 1.5, size.height() - 1.5), 14, 14);
}

// The picture shown in place of a photo that could not be fetched: a red no-entry sign on black.
void NoEntrySign(QPainter& p, QSize size) {
    p.fillRect(QRect(QPoint(0, 0), size), Qt::black);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = std::min(size.width(), size.height()) * 0.4;
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 24, 32));
    p.drawEllipse(centre, radius, radius);
    p.setBrush(Qt::white);
    p.drawRect(
        QRectF(centre.x() - radius * 0.7, centre.y() - radius * 0.18, radius * 1.4, radius * 0.36));
}

// The program's name on a small rounded plate, drawn over the screensaver's photos.
void Logo(QPainter& p, QSize size) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 150));
    p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 8, 8);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(size.height() * 9 / 16);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(255, 196, 64));
    p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, QStringLiteral("Lumivale"));
}

// A picture with a title over a soft gradient: the welcome and the message pictures.
void TitledPicture(QPainter& p, QSize size, QColor top, QColor bottom, const QString& title) {
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, top);
    sky.setColorAt(1, bottom);
    p.fillRect(QRect(QPoint(0, 0), size), sky);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient sun(size.width() * 0.75, size.height() * 0.3, size.height() * 0.25);
    sun.setColorAt(0, QColor(255, 230, 150, 230));
    sun.setColorAt(1, QColor(255, 230, 150, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(sun);
    p.drawRect(QRect(QPoint(0, 0), size));
    QPainterPath hills;
    hills.moveTo(0, size.height() * 0.8);
    hills.cubicTo(size.width() * 0.3, size.height() * 0.6, size.width() * 0.6, size.height() * 0.95,
                  size.width(), size.height() * 0.7);
    hills.lineTo(size.width(), size.height());
    hills.lineTo(0, size.height());
    p.setBrush(QColor(30, 60, 50, 200));
    p.drawPath(hills);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(size.height() / 13);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, size.height() / 8, size.width(), size.height() / 3), Qt::AlignCenter,
               title);
}

// The picture a gallery shows while its own is being fetched: a grey landscape sign on a light
// card.
void PicturePlaceholder(QPainter& p, QSize size) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
    p.setPen(QPen(QColor(200, 200, 200), 1.0));
    p.setBrush(QColor(238, 238, 238));
    p.drawRoundedRect(card, 6, 6);
    const double w = size.width();
    const double h = size.height();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(208, 208, 208));
    p.drawEllipse(QPointF(w * 0.68, h * 0.32), h * 0.1, h * 0.1);
    QPainterPath hills;
    hills.moveTo(w * 0.18, h * 0.78);
    hills.lineTo(w * 0.4, h * 0.42);
    hills.lineTo(w * 0.55, h * 0.62);
    hills.lineTo(w * 0.65, h * 0.5);
    hills.lineTo(w * 0.82, h * 0.78);
    hills.closeSubpath();
    p.setBrush(QColor(186, 186, 186));
    p.drawPath(hills);
}

void Welcome(QPainter& p, QSize size) {
    TitledPicture(p, size, QColor(40, 80, 160), QColor(250, 170, 120),
                  QStringLiteral("Welcome to Lumivale"));
}

void Message(QPainter& p, QSize size) {
    TitledPicture(p, size, QColor(30, 40, 70), QColor(90, 120, 170), QStringLiteral("Lumivale"));
}

}  // namespace

const std::vector<Artwork>& Table() {
    static const std::vector<Artwork> table = [] {
        std::vector<Artwork> rows = {
            {135, "JPG", QSize(320, 240), Message},
            {136, "PNG", QSize(560, 52), DescriptionBar},
            {137, "PNG", QSize(105, 34), Logo},
            {138, "PNG", QSize(800, 600), Welcome},
            {139, "PNG", QSize(216, 164), NoEntrySign},
            {154, "PNG", QSize(100, 75), PicturePlaceholder},
            {164, "PNG", QSize(300, 20), OwnerStrip},
            {174, "PNG", QSize(560, 52), DescriptionBar},
            {193, "PNG", QSize(216, 164), NoEntrySign},
        };
        rows.insert(rows.end(), ControlsTable().begin(), ControlsTable().end());
        rows.insert(rows.end(), ShellTable().begin(), ShellTable().end());
        rows.insert(rows.end(), OverlaysTable().begin(), OverlaysTable().end());
        return rows;
    }();
    return table;
}

}  // namespace artwork
