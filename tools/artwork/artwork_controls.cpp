#include <QFont>
#include <QLinearGradient>
#include <QPainterPath>
#include <cmath>

#include "tools/artwork/artwork.h"

namespace artwork {
namespace {

// The four states of a control's strip, left to right: disabled, normal, hot, pressed.
struct StateLook {
    QColor fill;
    QColor ink;
};
const StateLook kStates[4] = {
    {QColor(90, 90, 90, 160), QColor(150, 150, 150)},
    {QColor(40, 40, 44, 220), QColor(235, 235, 235)},
    {QColor(70, 70, 76, 235), QColor(255, 194, 14)},
    {QColor(20, 20, 22, 240), QColor(255, 255, 255)},
};

// Draws one frame per state, each in its square or cell of the strip.
template <class Frame>
void States(QPainter& p, QSize size, Frame frame) {
    p.setRenderHint(QPainter::Antialiasing);
    const int w = size.width() / 4;
    for (int i = 0; i < 4; ++i) {
        p.save();
        p.translate(i * w, 0);
        frame(p, QSizeF(w, size.height()), kStates[i]);
        p.restore();
    }
}

void RoundPlate(QPainter& p, QSizeF s, const StateLook& look) {
    p.setPen(QPen(QColor(255, 255, 255, 70), 1));
    p.setBrush(look.fill);
    p.drawEllipse(QRectF(1, 1, s.width() - 2, s.height() - 2));
}

void Triangle(QPainter& p, QPolygonF shape, const StateLook& look) {
    p.setPen(Qt::NoPen);
    p.setBrush(look.ink);
    p.drawPolygon(shape);
}

void Previous(QPainter& p, QSize size) {
    States(p, size, [](QPainter& q, QSizeF s, const StateLook& look) {
        RoundPlate(q, s, look);
        const double c = s.width() / 2, h = s.height() / 2, r = s.width() * 0.2;
        Triangle(q, QPolygonF({{c + r * 0.2, h - r}, {c + r * 0.2, h + r}, {c - r, h}}), look);
        Triangle(q, QPolygonF({{c + r * 1.2, h - r}, {c + r * 1.2, h + r}, {c, h}}), look);
    });
}

void Next(QPainter& p, QSize size) {
    States(p, size, [](QPainter& q, QSizeF s, const StateLook& look) {
        RoundPlate(q, s, look);
        const double c = s.width() / 2, h = s.height() / 2, r = s.width() * 0.2;
        Triangle(q, QPolygonF({{c - r * 0.2, h - r}, {c - r * 0.2, h + r}, {c + r, h}}), look);
        Triangle(q, QPolygonF({{c - r * 1.2, h - r}, {c - r * 1.2, h + r}, {c, h}}), look);
    });
}

void Pause(QPainter& p, QSize size) {
    States(p, size, [](QPainter& q, QSizeF s, const StateLook& look) {
        RoundPlate(q, s, look);
        const double c = s.width() / 2, h = s.height() / 2, r = s.width() * 0.18;
        q.setPen(Qt::NoPen);
        q.setBrush(look.ink);
        q.drawRect(QRectF(c - r, h - r, r * 0.7, 2 * r));
        q.drawRect(QRectF(c + r * 0.3, h - r, r * 0.7, 2 * r));
    });
}

void Play(QPainter& p, QSize size) {
    States(p, size, [](QPainter& q, QSizeF s, const StateLook& look) {
        RoundPlate(q, s, look);
        const double c = s.width() / 2, h = s.height() / 2, r = s.width() * 0.22;
        Triangle(q, QPolygonF({{c - r * 0.6, h - r}, {c - r * 0.6, h + r}, {c + r, h}}), look);
    });
}

void Close(QPainter& p, QSize size) {
    States(p, size, [](QPainter& q, QSizeF s, const StateLook& look) {
        q.setPen(Qt::NoPen);
        q.setBrush(look.fill);
        q.drawRoundedRect(QRectF(1, 1, s.width() - 2, s.height() - 2), 3, 3);
        q.setPen(QPen(look.ink, 2));
        const double m = s.height() * 0.3;
        q.drawLine(QPointF(m, m), QPointF(s.width() - m, s.height() - m));
        q.drawLine(QPointF(s.width() - m, m), QPointF(m, s.height() - m));
    });
}

// The product's name in the upper part of the toolbar's logo area (the bar writes
// "Screensaver" under it).
void ToolbarLogo(QPainter& p, QSize size) {
    p.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(size.height() / 2);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(255, 194, 14));
    p.drawText(QRect(0, 0, size.width(), size.height() * 3 / 5), Qt::AlignCenter,
               QStringLiteral("Lumivale"));
}

// A ring of fading dots, one step further round in each frame; frames are one pixel narrower
// than the strip is high.
void BusyRingStrip(QPainter& p, QSize size) {
    p.setRenderHint(QPainter::Antialiasing);
    const int side = size.height() - 1;
    const int frames = size.width() / side;
    for (int f = 0; f < frames; ++f) {
        const QPointF centre(f * side + side / 2.0, size.height() / 2.0);
        for (int dot = 0; dot < 12; ++dot) {
            const double angle = (dot - f * 12.0 / frames) * M_PI / 6;
            const int alpha = 40 + 215 * ((12 + dot) % 12) / 11;
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 194, 14, alpha));
            const QPointF at = centre + QPointF(std::cos(angle), std::sin(angle)) * side * 0.34;
            p.drawEllipse(at, side * 0.07, side * 0.07);
        }
    }
}

// A faint vertical line between two bar buttons (alpha at most 59).
void Separator(QPainter& p, QSize size) {
    p.fillRect(QRect(size.width() / 2, 2, 1, size.height() - 4), QColor(255, 255, 255, 59));
}

void Offline(QPainter& p, QSize size) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    p.setBrush(QColor(170, 30, 30, 220));
    p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 5, 5);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, QStringLiteral("Offline"));
}

// The three pieces of the pill button: left cap, middle, right cap, each four state frames.
QColor PillColour(int state) {
    static const QColor colours[4] = {QColor(215, 215, 215), QColor(235, 235, 235),
                                      QColor(250, 250, 250), QColor(200, 200, 200)};
    return colours[state];
}

void PillPiece(QPainter& p, QSize size, int side) {
    const int w = size.width() / 4;
    for (int i = 0; i < 4; ++i) {
        QLinearGradient shade(0, 0, 0, size.height());
        shade.setColorAt(0, PillColour(i).lighter(108));
        shade.setColorAt(1, PillColour(i).darker(112));
        QPainterPath shape;
        const QRectF cell(i * w, 0, w, size.height());
        if (side == 0) {
            shape.addRect(cell);
        } else {
            const double r = w;
            QRectF body = side < 0 ? cell.adjusted(0, 0, r, 0) : cell.adjusted(-r, 0, 0, 0);
            QPainterPath round;
            round.addRoundedRect(body, r, r);
            QPainterPath clip;
            clip.addRect(cell);
            shape = round.intersected(clip);
        }
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(shape, shade);
    }
}

void PillLeft(QPainter& p, QSize size) {
    PillPiece(p, size, -1);
}
void PillMiddle(QPainter& p, QSize size) {
    PillPiece(p, size, 0);
}
void PillRight(QPainter& p, QSize size) {
    PillPiece(p, size, 1);
}

// Icons of the pill buttons: a picture frame (wallpaper) and a stack of photos (my photos).
void WallpaperIcon(QPainter& p, QSize size) {
    States(p, size, [](QPainter& q, QSizeF s, const StateLook& look) {
        q.setPen(QPen(look.fill.darker(130), 1));
        q.setBrush(QColor(90, 140, 210));
        q.drawRect(QRectF(1.5, 2.5, s.width() - 3, s.height() - 6));
        q.setBrush(QColor(60, 130, 60));
        q.drawPolygon(QPolygonF({{2, s.height() - 4}, {7, 7}, {s.width() - 2, s.height() - 4}}));
    });
}

void PhotosIcon(QPainter& p, QSize size) {
    States(p, size, [](QPainter& q, QSizeF s, const StateLook& look) {
        q.setPen(QPen(look.fill.darker(130), 1));
        q.setBrush(QColor(245, 245, 245));
        q.drawRect(QRectF(4.5, 1.5, s.width() - 6, s.height() - 6));
        q.setBrush(QColor(255, 194, 14));
        q.drawRect(QRectF(1.5, 4.5, s.width() - 6, s.height() - 6));
    });
}

// One check box in a square cell: state 0 disabled, 1 normal, 2 hot, 3 pressed.
void CheckFrame(QPainter& p, QRectF cell, int state, bool checked) {
    const QRectF box = cell.adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(QPen(state == 0 ? QColor(170, 170, 170) : QColor(80, 80, 80), 1));
    p.setBrush(state == 2 ? QColor(255, 240, 200)
                          : (state == 3 ? QColor(220, 220, 220) : Qt::white));
    p.drawRoundedRect(box, 2, 2);
    if (checked) {
        p.setPen(QPen(state == 0 ? QColor(150, 150, 150) : QColor(30, 110, 30), 2));
        p.drawPolyline(QPolygonF({{box.left() + 3, box.center().y()},
                                  {box.center().x() - 1, box.bottom() - 3},
                                  {box.right() - 2, box.top() + 3}}));
    }
}

// The section menu's row marks, 16 pixels square: a grey arrow, then the selected row's gold one.
void MenuMarks(QPainter& p, QSize size) {
    p.setRenderHint(QPainter::Antialiasing);
    const double side = size.height();
    const QColor colours[2] = {QColor(170, 170, 170), QColor(255, 194, 14)};
    for (int i = 0; i < 2; ++i) {
        const double x = i * side;
        p.setPen(QPen(colours[i].darker(140), 1));
        p.setBrush(colours[i]);
        p.drawPolygon(QPolygonF({{x + side * 0.3, side * 0.2},
                                 {x + side * 0.8, side * 0.5},
                                 {x + side * 0.3, side * 0.8}}));
    }
}

// The check box: four unchecked frames, then four checked, 16 pixels square.
void CheckBox(QPainter& p, QSize size) {
    p.setRenderHint(QPainter::Antialiasing);
    const int side = size.height();
    for (int i = 0; i < 8; ++i) {
        CheckFrame(p, QRectF(i * side, 0, side, side), i % 4, i >= 4);
    }
}

// The friend list's icons, 16 pixels square: an unchecked and a checked box (the viewing
// column), then a person with a badge by sharing state: accepted (green tick), waiting for
// approval (amber clock), not in the user's list (blue plus), unknown (grey).
void FriendIcons(QPainter& p, QSize size) {
    p.setRenderHint(QPainter::Antialiasing);
    const double side = size.height();
    CheckFrame(p, QRectF(0, 0, side, side), 1, false);
    CheckFrame(p, QRectF(side, 0, side, side), 1, true);
    const QColor badges[4] = {QColor(40, 150, 60), QColor(235, 160, 0), QColor(0, 130, 230),
                              QColor(150, 150, 150)};
    for (int i = 0; i < 4; ++i) {
        p.save();
        p.translate((i + 2) * side, 0);
        const QColor body = i == 3 ? QColor(160, 160, 160) : QColor(95, 105, 120);
        p.setPen(Qt::NoPen);
        p.setBrush(body);
        p.drawEllipse(QRectF(3.5, 1.5, 6, 6));
        p.drawRoundedRect(QRectF(1.5, 8.5, 10, 6.5), 3, 3);
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(badges[i]);
        p.drawEllipse(QRectF(8.5, 8.5, 7, 7));
        p.setPen(QPen(Qt::white, 1.3));
        p.setBrush(Qt::NoBrush);
        const QPointF c(12, 12);
        if (i == 0) {
            p.drawPolyline(
                QPolygonF({c + QPointF(-2, 0), c + QPointF(-0.5, 1.5), c + QPointF(2, -1.5)}));
        } else if (i == 1) {
            p.drawLine(c, c + QPointF(0, -2.2));
            p.drawLine(c, c + QPointF(1.8, 0));
        } else if (i == 2) {
            p.drawLine(c + QPointF(-2, 0), c + QPointF(2, 0));
            p.drawLine(c + QPointF(0, -2), c + QPointF(0, 2));
        } else {
            p.drawPoint(c + QPointF(0, 1.5));
            p.drawLine(c + QPointF(0, -2), c + QPointF(0, 0));
        }
        p.restore();
    }
}

// The rotate buttons of the photo bar: a three-quarter arc with its arrow head, on no plate when
// normal, on the selection's amber when hot or pressed. direction 1 turns clockwise, -1 counter-.
void Rotate(QPainter& p, QSize size, int direction) {
    static const QColor plates[4] = {Qt::transparent, Qt::transparent, QColor(255, 226, 140),
                                     QColor(234, 175, 0)};
    static const QColor inks[4] = {QColor(170, 170, 170), QColor(60, 60, 60), QColor(122, 73, 0),
                                   QColor(255, 255, 255)};
    p.setRenderHint(QPainter::Antialiasing);
    const int w = size.width() / 4;
    for (int i = 0; i < 4; ++i) {
        const QRectF cell(i * w, 0, w, size.height());
        p.setPen(Qt::NoPen);
        p.setBrush(plates[i]);
        p.drawRoundedRect(cell.adjusted(1, 1, -1, -1), 4, 4);
        const QPointF c = cell.center();
        const double r = w * 0.28;
        // From twelve o'clock round three quarters; Qt counts sixteenths of a degree,
        // counter-clockwise.
        p.setPen(QPen(inks[i], 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 90 * 16, -direction * 270 * 16);
        // The head at the arc's end (nine o'clock for clockwise, three for counter-clockwise),
        // pointing up along the turn.
        const double endX = c.x() - direction * r;
        const double head = r * 0.7;
        p.setPen(Qt::NoPen);
        p.setBrush(inks[i]);
        p.drawPolygon(
            QPolygonF({{endX - head, c.y() + 1}, {endX + head, c.y() + 1}, {endX, c.y() - head}}));
    }
}

void RotateCounterClockwise(QPainter& p, QSize size) {
    Rotate(p, size, -1);
}
void RotateClockwise(QPainter& p, QSize size) {
    Rotate(p, size, 1);
}

// The list's image list: 16-pixel images on magenta, which counts as transparent.
void ListImages(QPainter& p, QSize size) {
    p.fillRect(QRect(QPoint(0, 0), size), QColor(255, 0, 255));
    p.fillRect(QRect(3, 3, 10, 10), QColor(255, 194, 14));
    p.fillRect(QRect(19, 3, 10, 10), QColor(85, 142, 213));
}

}  // namespace

const std::vector<Artwork>& ControlsTable() {
    static const std::vector<Artwork> table = {
        {135, "PNG", QSize(80, 20), Close},
        {140, "PNG", QSize(140, 35), Previous},
        {141, "PNG", QSize(140, 35), Next},
        {142, "PNG", QSize(140, 35), Pause},
        {143, "PNG", QSize(140, 35), Play},
        {144, "PNG", QSize(105, 34), ToolbarLogo},
        {152, "BMP", QSize(32, 16), ListImages},
        {166, "PNG", QSize(486, 28), BusyRingStrip},
        {168, "PNG", QSize(25, 15), Separator},
        {172, "PNG", QSize(58, 25), Offline},
        {178, "PNG", QSize(64, 16), WallpaperIcon},
        {179, "PNG", QSize(16, 21), PillLeft},
        {180, "PNG", QSize(240, 21), PillMiddle},
        {181, "PNG", QSize(16, 21), PillRight},
        {183, "PNG", QSize(32, 16), MenuMarks},
        {184, "PNG", QSize(96, 16), FriendIcons},
        {194, "PNG", QSize(64, 16), PhotosIcon},
        {195, "PNG", QSize(128, 16), CheckBox},
        {169, "PNG", QSize(96, 24), RotateCounterClockwise},
        {170, "PNG", QSize(96, 24), RotateClockwise},
    };
    return table;
}

}  // namespace artwork
