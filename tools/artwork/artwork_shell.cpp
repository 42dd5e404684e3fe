// The pictures of the client's windows: program and tray icons, the pop-ups' background, busy
// strip and close button, and the program's icon for the desktop's icon theme. Same style as the
// slideshow's pictures: dark translucent plates, white lines, the gold accent of the links.
#include <QLinearGradient>
#include <QPainterPath>
#include <cmath>

#include "tools/artwork/artwork.h"

namespace artwork {
namespace {

const QColor Plate(16, 16, 20, 225);

// A small sun over hills in a rounded square: the program's mark.
void Mark(QPainter& p, QSize size, QColor sky, QColor sun) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
    const double r = size.width() * 0.2;
    QLinearGradient fill(0, 0, 0, size.height());
    fill.setColorAt(0, sky.lighter(130));
    fill.setColorAt(1, sky.darker(140));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, r, r);
    p.setBrush(sun);
    p.drawEllipse(QPointF(size.width() * 0.66, size.height() * 0.36), size.width() * 0.17,
                  size.width() * 0.17);
    QPainterPath hills;
    hills.moveTo(box.left(), size.height() * 0.72);
    hills.cubicTo(size.width() * 0.35, size.height() * 0.5, size.width() * 0.6, size.height() * 0.9,
                  box.right(), size.height() * 0.62);
    hills.lineTo(box.right(), box.bottom() - r);
    hills.quadTo(box.right(), box.bottom(), box.right() - r, box.bottom());
    hills.lineTo(box.left() + r, box.bottom());
    hills.quadTo(box.left(), box.bottom(), box.left(), box.bottom() - r);
    hills.closeSubpath();
    p.setBrush(QColor(20, 50, 40, 230));
    p.drawPath(hills);
}

void ProgramIcon(QPainter& p, QSize size) {
    Mark(p, size, QColor(40, 90, 170), Gold);
}

void TrayOnline(QPainter& p, QSize size) {
    Mark(p, size, QColor(40, 90, 170), Gold);
}

void TrayOffline(QPainter& p, QSize size) {
    Mark(p, size, QColor(90, 90, 96), QColor(170, 170, 170));
}

// The online mark with a gold dot: new notifications.
void TrayNews(QPainter& p, QSize size) {
    Mark(p, size, QColor(40, 90, 170), Gold);
    p.setPen(QPen(Qt::white, size.width() / 16.0));
    p.setBrush(QColor(230, 60, 40));
    const double d = size.width() * 0.42;
    p.drawEllipse(QRectF(size.width() - d - 1, 1, d, d));
}

// The pop-ups' plate: rounded, dark, a thin light edge and a gold title line.
void PopupBackground(QPainter& p, QSize size) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 90), 1.5));
    p.setBrush(Plate);
    p.drawRoundedRect(QRectF(0.75, 0.75, size.width() - 1.5, size.height() - 1.5), 12, 12);
    p.setPen(QPen(Gold, 2));
    p.drawLine(QPointF(14, 24), QPointF(size.width() - 40, 24));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Gold);
    p.drawText(QRect(14, 4, size.width() - 60, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Lumivale"));
}

// The busy strip: frames of a ring of twelve dots, the bright one moving on.
void BusyBarStrip(QPainter& p, QSize size) {
    p.setRenderHint(QPainter::Antialiasing);
    const int frames = 18;
    const double w = size.width() / static_cast<double>(frames);
    const double radius = std::min(w, static_cast<double>(size.height())) * 0.36;
    for (int f = 0; f < frames; ++f) {
        const QPointF centre(w * f + w / 2, size.height() / 2.0);
        for (int d = 0; d < 12; ++d) {
            const double angle = (d * 30.0 + f * 20.0) * M_PI / 180.0;
            const int alpha = 60 + 195 * d / 11;
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(Gold.red(), Gold.green(), Gold.blue(), alpha));
            p.drawEllipse(centre + QPointF(std::cos(angle), std::sin(angle)) * radius, 2.6, 2.6);
        }
    }
}

// The close button in four states (disabled, normal, hot, pressed), 16 x 16 each.
void CloseStrip(QPainter& p, QSize size) {
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colours[] = {QColor(120, 120, 120), QColor(230, 230, 230), Gold, Gold.darker(130)};
    const int cell = size.height();
    for (int state = 0; state < 4; ++state) {
        const QRectF box(state * cell + 2.5, 2.5, cell - 5.0, cell - 5.0);
        p.setPen(QPen(colours[state], 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(box.topLeft(), box.bottomRight());
        p.drawLine(box.topRight(), box.bottomLeft());
    }
}

}  // namespace

const std::vector<Artwork>& ShellTable() {
    static const std::vector<Artwork> table = {
        {107, "PNG", QSize(64, 64), ProgramIcon},       {108, "PNG", QSize(32, 32), TrayOnline},
        {157, "PNG", QSize(245, 112), PopupBackground}, {161, "PNG", QSize(792, 45), BusyBarStrip},
        {163, "PNG", QSize(32, 32), TrayOffline},       {173, "PNG", QSize(32, 32), TrayNews},
        {175, "PNG", QSize(64, 16), CloseStrip},
    };
    return table;
}

// The program's mark at the sizes desktops ask the hicolor theme for, from panels to launchers.
const std::vector<ThemeIcon>& ThemeIconTable() {
    static const std::vector<ThemeIcon> table = {
        {"lumivale", 16, ProgramIcon},  {"lumivale", 32, ProgramIcon},
        {"lumivale", 48, ProgramIcon},  {"lumivale", 128, ProgramIcon},
        {"lumivale", 256, ProgramIcon},
    };
    return table;
}

}  // namespace artwork
