/*
 * Fits text into a limited space in two ways. StackInArea sets a font on the labels, measures them
 * with it, shrinks it while the total is too tall, then measures once more to place them.
 * ElideToLines keeps the font and cuts the text instead, returning a string and touching no
 * widget.
 */
#include "client/text_fit.h"

#include <QFontMetrics>
#include <QStringList>
#include <QTextLayout>
#include <algorithm>

namespace Client {
namespace {

// The height a label needs for its text at a width (an empty label needs none): a plain text as
// its font wraps and draws it, a link as its label lays it out.
int NeededHeight(const QLabel& label, int width) {
    if (label.text().isEmpty()) {
        return 0;
    }
    if (label.textFormat() != Qt::PlainText) {
        return label.sizeHint().height();
    }
    // The height of 100000 is just ample room, so only the width forces wrapping. The label's own
    // font is measured, so a new font must be set on the label before this call.
    return QFontMetrics(label.font())
        .boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap | label.alignment(),
                      label.text())
        .height();
}

int StackHeight(const std::vector<QLabel*>& labels, int width) {
    int total = 0;
    for (const QLabel* label : labels) {
        total += NeededHeight(*label, width);
    }
    return total;
}

}  // namespace

void StackInArea(const std::vector<QLabel*>& labels, const QRect& area, QFont font,
                 double minimum) {
    // A font given in pixels reports a point size of -1, so the sign tells which unit to shrink
    // in.
    const bool points = font.pointSizeF() > 0;
    auto size = [&] { return points ? font.pointSizeF() : font.pixelSize(); };
    auto apply = [&] {
        for (QLabel* label : labels) {
            label->setFont(font);
        }
    };
    apply();
    // Ends at the floor even if the text is still too tall. In points, 10 with a minimum of 9.2
    // goes to 9.5, then to 9.2 and stops.
    while (StackHeight(labels, area.width()) > area.height() && size() > minimum) {
        if (points) {
            font.setPointSizeF(std::max(minimum, font.pointSizeF() - 0.5));
        } else {
            font.setPixelSize(std::max(static_cast<int>(minimum), font.pixelSize() - 1));
        }
        apply();
    }
    // An area at top 20 of height 100 with a stack of 60 starts at 20 + 40 / 2 = 40. A stack
    // taller than the area starts at its top and runs over the bottom.
    int y = area.top() + std::max(0, area.height() - StackHeight(labels, area.width())) / 2;
    for (QLabel* label : labels) {
        const int height = NeededHeight(*label, area.width());
        label->setGeometry(area.left(), y, area.width(), height);
        label->setVisible(height > 0);
        y += height;
    }
}

QString ElideToLines(const QString& text, const QFont& font, int width, int lines) {
    lines = std::max(1, lines);
    width = std::max(1, width);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList shown;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With lines at 3, this holds once two lines are stored. Text that ends sooner never gets
        // here and is not elided.
        if (shown.size() + 1 == lines) {
            // The last line that fits takes the rest, cut where the width ends.
            const QString rest = text.mid(line.textStart());
            // Line breaks and runs of spaces in the rest become single spaces, so it is measured
            // as one line; a rest that fits comes back without an ellipsis.
            shown.push_back(
                QFontMetrics(font).elidedText(rest.simplified(), Qt::ElideRight, width));
            break;
        }
        shown.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return shown.join(QLatin1Char('\n'));
}

}  // namespace Client
