/*
 * Paints a button as one strip of four equally wide cells, one per state, and hands the strip to
 * the base class. Each cell is a left cap, a stretched middle and a right cap, with an optional
 * icon and caption on top. Create loads the pieces and sets the font first, because RenderStates
 * measures the caption with the current font before it paints. The piece pictures sit in a
 * process-wide map keyed by their three ids, so buttons with the same ids share them.
 */
#include <QPainter>
#include <array>
#include <map>

#include "client/controls/button_kinds.h"
#include "client/controls/drawing.h"
#include "client/controls/fonts.h"

namespace Client {
namespace {

// The pieces of one set of pictures, loaded once for the process.
struct Pieces {
    bool loaded = false;
    std::array<QImage, 3> images;
    int capWidth = 0;
    int middleWidth = 0;
    int height = 0;
};

Pieces& SharedPieces(const int (&ids)[3]) {
    static std::map<std::array<int, 3>, Pieces> sets;
    // The first use of an id triple inserts an empty entry. Later insertions into a std::map do
    // not move it, so the returned reference stays valid.
    Pieces& pieces = sets[{ids[0], ids[1], ids[2]}];
    if (!pieces.loaded) {
        for (int i = 0; i < 3; ++i) {
            pieces.images[i] = LoadImageResource(ids[i]);
        }
        // Each picture holds four cells side by side: a cap picture 40 wide gives caps of 10. Null
        // pictures give zero sizes and are still marked loaded, so they are not requested again.
        pieces.capWidth = pieces.images[0].width() / 4;
        pieces.middleWidth = pieces.images[1].width() / 4;
        pieces.height = pieces.images[1].height();
        pieces.loaded = true;
    }
    return pieces;
}

}  // namespace

GdiUIPillButtonBase::GdiUIPillButtonBase(QWidget* parent, int id, std::wstring caption, int icon,
                                         int left, int middle, int right)
    : GdiUIButtonBaseImpl(parent, id, 0, 0, {}),
      iconId(icon),
      text(std::move(caption)),
      pieces_{left, middle, right} {}

bool GdiUIPillButtonBase::Create() {
    GdiUIButtonBaseImpl::Create();
    SharedPieces(pieces_);
    SetStyle(kStyleTransparent);
    setFont(client::theme::font_manager::instance()->Font(9));
    return RenderStates();
}

// With caps of 10, an icon strip 64 wide and a caption of 50, the width is 20 + 8 + 16 + 50 + 4 =
// 98, or 108 when wide. The paddings must match the pen steps in RenderStates.
int GdiUIPillButtonBase::MeasureWidth(const QImage& icon) const {
    const Pieces& pieces = SharedPieces(pieces_);
    int w = 2 * pieces.capWidth + 8;
    if (!icon.isNull()) {
        w += icon.width() / 4;
    }
    if (!text.empty()) {
        w += MeasureText(font(), QString::fromStdWString(text)).width();
        if (!icon.isNull()) {
            w += 4;
        }
    }
    return wide ? w + 10 : w;
}

bool GdiUIPillButtonBase::RenderStates() {
    const Pieces& pieces = SharedPieces(pieces_);
    const QImage icon = iconId != 0 ? LoadImageResource(iconId) : QImage();
    const int w = MeasureWidth(icon);
    const int h = pieces.height;
    // A false return leaves the previous image and cell width in place.
    if (w <= 0 || h <= 0) {
        return false;
    }
    QImage strip(4 * w, h, QImage::Format_ARGB32_Premultiplied);
    if (strip.isNull()) {
        return false;
    }
    // A new QImage has undefined pixels, and the pieces are blended over them.
    strip.fill(Qt::transparent);
    const QString caption = QString::fromStdWString(text);
    const QSize size = MeasureText(font(), caption);
    {
        // The painter must end before the strip is moved away, hence the inner block.
        QPainter painter(&strip);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font());
        const int cap = pieces.capWidth;
        for (int i = 0; i < 4; ++i) {
            const int x = i * w;
            painter.drawImage(QRect(x, 0, cap, h), pieces.images[0], QRect(i * cap, 0, cap, h));
            // Only the middle stretches: at width 98 with caps of 10 it fills 78 pixels.
            painter.drawImage(QRect(x + cap, 0, w - 2 * cap, h), pieces.images[1],
                              QRect(i * pieces.middleWidth, 0, pieces.middleWidth, h));
            painter.drawImage(QRect(x + w - cap, 0, cap, h), pieces.images[2],
                              QRect(i * cap, 0, cap, h));
            int pen = x + cap + 4;
            if (!icon.isNull()) {
                const int frame = icon.width() / 4;
                painter.drawImage(QPoint(pen, h / 2 - icon.height() / 2), icon,
                                  QRect(i * frame, 0, frame, icon.height()));
                pen += frame;
            }
            if (!caption.isEmpty()) {
                if (!icon.isNull()) {
                    pen += 4;
                }
                // Cell 0 is the disabled state.
                painter.setPen(i == 0 ? disabledTextColor : textColor);
                painter.drawText(
                    QRect(pen, h / 2 - size.height() / 2 - 1, size.width() + 4, size.height()),
                    Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption);
            }
        }
    }
    cellWidth = w;
    SetImage(std::move(strip));
    ResizeToCell({w, h});
    return true;
}

}  // namespace Client
