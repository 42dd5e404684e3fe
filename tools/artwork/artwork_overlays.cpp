// The panels of the overlays over the slideshow (sign-in, registration, password reset, the small
// panel of the guest failure and the invitation) and over the photo list (upload now, media limit,
// titles), and the marks beside the registration's boxes.
// Same family as the other pictures: rounded plates with a thin edge and the gold accent line,
// here light, since the overlays carry dark text on them.
#include <QFont>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>

#include "tools/artwork/artwork.h"

namespace artwork {
namespace {

constexpr double Radius = 12;
constexpr int TitleBand = 30;

// A light plate with rounded corners (transparent outside them), a darker title band across the
// top and the gold line under it.
void Panel(QPainter& p, QSize size) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0.75, 0.75, size.width() - 1.5, size.height() - 1.5);
    QPainterPath plate;
    plate.addRoundedRect(box, Radius, Radius);
    QLinearGradient fill(0, 0, 0, size.height());
    fill.setColorAt(0, QColor(250, 250, 252));
    fill.setColorAt(1, QColor(226, 228, 234));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(plate);
    p.save();
    p.setClipPath(plate);
    QLinearGradient band(0, 0, 0, TitleBand);
    band.setColorAt(0, QColor(206, 214, 228));
    band.setColorAt(1, QColor(188, 198, 216));
    p.fillRect(QRectF(0, 0, size.width(), TitleBand), band);
    p.restore();
    p.setPen(QPen(Gold, 2));
    p.drawLine(QPointF(10, TitleBand), QPointF(size.width() - 10, TitleBand));
    p.setPen(QPen(QColor(60, 64, 76, 200), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(plate);
}

// The registration panel: below the title band a picture (sun over hills) with the invitation
// to join written over it.
void RegisterPanel(QPainter& p, QSize size) {
    Panel(p, size);
    const QRectF picture(12, TitleBand + 10, size.width() - 24, 180);
    QPainterPath frame;
    frame.addRoundedRect(picture, 8, 8);
    p.save();
    p.setClipPath(frame);
    QLinearGradient sky(0, picture.top(), 0, picture.bottom());
    sky.setColorAt(0, QColor(40, 80, 160));
    sky.setColorAt(1, QColor(250, 170, 120));
    p.fillRect(picture, sky);
    QRadialGradient sun(picture.left() + picture.width() * 0.78, picture.top() + 52, 46);
    sun.setColorAt(0, QColor(255, 230, 150, 240));
    sun.setColorAt(1, QColor(255, 230, 150, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(sun);
    p.drawRect(picture);
    QPainterPath hills;
    hills.moveTo(picture.left(), picture.bottom() - 40);
    hills.cubicTo(picture.left() + 110, picture.bottom() - 80, picture.left() + 200,
                  picture.bottom() - 10, picture.right(), picture.bottom() - 56);
    hills.lineTo(picture.bottomRight());
    hills.lineTo(picture.bottomLeft());
    p.setBrush(QColor(30, 60, 50, 220));
    p.drawPath(hills);
    p.restore();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(17);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(picture.adjusted(16, 18, -16, -60), Qt::AlignLeft | Qt::TextWordWrap,
               QStringLiteral("Join Lumivale"));
    font.setPixelSize(13);
    font.setBold(false);
    p.setFont(font);
    p.drawText(picture.adjusted(16, 46, -110, -50), Qt::AlignLeft | Qt::TextWordWrap,
               QStringLiteral("It's free. Share your favorite photos with friends and see "
                              "theirs on your desktop."));
}

// The green tick and the red cross beside the registration's boxes.
void Mark(QPainter& p, QSize size, bool valid) {
    p.setRenderHint(QPainter::Antialiasing);
    const double d = std::min(size.width(), size.height()) - 2.0;
    const QRectF disc((size.width() - d) / 2, (size.height() - d) / 2, d, d);
    p.setPen(QPen(QColor(255, 255, 255, 220), 1.2));
    p.setBrush(valid ? QColor(46, 160, 67) : QColor(210, 48, 40));
    p.drawEllipse(disc);
    p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c = disc.center();
    const double r = d * 0.24;
    if (valid) {
        QPainterPath tick;
        tick.moveTo(c + QPointF(-r * 1.1, 0));
        tick.lineTo(c + QPointF(-r * 0.25, r * 0.85));
        tick.lineTo(c + QPointF(r * 1.15, -r * 0.9));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    } else {
        p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
        p.drawLine(c + QPointF(r, -r), c + QPointF(-r, r));
    }
}

void Tick(QPainter& p, QSize size) {
    Mark(p, size, true);
}

void Cross(QPainter& p, QSize size) {
    Mark(p, size, false);
}

}  // namespace

const std::vector<Artwork>& OverlaysTable() {
    static const std::vector<Artwork> table = {
        {146, "PNG", QSize(376, 440), RegisterPanel}, {149, "PNG", QSize(376, 276), Panel},
        {150, "PNG", QSize(24, 22), Cross},           {151, "PNG", QSize(24, 22), Tick},
        {162, "PNG", QSize(376, 197), Panel},         {182, "PNG", QSize(318, 116), Panel},
        {176, "PNG", QSize(377, 320), Panel},
    };
    return table;
}

}  // namespace artwork
