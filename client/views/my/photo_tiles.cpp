/*
 * Decides which chosen files may be added as photos and draws the square tiles. AcceptPhotos keeps
 * the paths that IsJpegPhoto passes and sorts the others into the lists of RefusedPhotos, which
 * RefusedPhotosText later words for the user. Drawing takes two steps: ReadTilePicture decodes a
 * file at about its drawn size, then RenderTile frames and turns it, both using FittedSize so that
 * they agree on the size. The functions share no changing state; the placeholder picture is built
 * once and only read afterwards.
 */
#include "client/views/my/photo_tiles.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "client/controls/drawing.h"
#include "core/text.h"

namespace Client::photo_tiles {

namespace {

const QColor kFrameFill(244, 244, 244);
const QColor kFrameLine(154, 154, 154);
const QColor kHatch(189, 121, 81);

// Wide up-going diagonal stripes over the rectangle.
void FillHatched(QPainter& painter, const QRectF& rect) {
    painter.fillRect(rect, kFrameFill);
    painter.save();
    // The stripes start and end outside the rectangle, so without the clip they would spill over
    // the rest of the tile.
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setPen(QPen(kHatch, 2.0));
    // A stripe's top end lies one height to the left of its bottom end, so the bottom ends must
    // run on to width plus height for the stripes to reach the top right corner.
    const double span = rect.width() + rect.height();
    for (double d = 0; d < span; d += 8.0) {
        painter.drawLine(QPointF(rect.left() + d, rect.bottom()),
                         QPointF(rect.left() + d - rect.height(), rect.top()));
        painter.drawLine(QPointF(rect.left() + d + rect.height(), rect.bottom()),
                         QPointF(rect.left() + d, rect.top()));
    }
    painter.restore();
}

// The size a picture of this size is drawn at in a tile: shrunk to fit, never enlarged.
QSizeF FittedSize(QSizeF size) {
    // A null picture has size 0 x 0; answering here also keeps the divisions below away from zero.
    if (size.width() <= 0 || size.height() <= 0) {
        return {0, 0};
    }
    // The tighter side decides: 204 x 102 gives min(0.5, 1.0) and is drawn at 102 x 51, while 50 x
    // 40 gives 2.04 and keeps its size.
    const double scale = std::min(TileSize / size.width(), TileSize / size.height());
    return scale < 1.0 ? size * scale : size;
}

// A name ending in .jpg or .jpeg, in any case.
bool HasJpegName(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg");
}

}  // namespace

int ParseRotation(const std::wstring& text) {
    std::string narrow;
    narrow.reserve(text.size());
    for (const wchar_t c : text) {
        // Checked before the cast, which would cut a wide character down to its low byte: U+0131
        // would pass as the digit 1. The test below zero matters where wchar_t is signed.
        if (c < 0 || c > 0x7F) {
            return 0;
        }
        narrow.push_back(static_cast<char>(c));
    }
    long long value = 0;
    const char* end = narrow.data() + narrow.size();
    const auto [ptr, error] = std::from_chars(narrow.data(), end, value);
    // from_chars stops at the first character it cannot use, so comparing ptr with the end refuses
    // "90.5" or "90 ". It takes no leading space or plus sign, and a number too large for long
    // long comes back as an error.
    if (error != std::errc() || ptr != end || narrow.empty()) {
        return 0;
    }
    return NormaliseRotation(value);
}

int NormaliseRotation(long long degrees) {
    // The remainder keeps the sign of the dividend, hence the added turn: -90 becomes 270 here and
    // -90 again below, while 540 becomes 180 and stays. Taking the remainder first keeps the
    // addition from overflowing.
    long long angle = ((degrees % 360) + 360) % 360;
    if (angle > 180) {
        angle -= 360;
    }
    return static_cast<int>(angle);
}

std::wstring FoldTitles(const std::vector<std::wstring>& titles) {
    if (titles.empty()) {
        return {};
    }
    const bool same = std::all_of(titles.begin(), titles.end(),
                                  [&](const std::wstring& title) { return title == titles[0]; });
    return same ? titles[0] : std::wstring();
}

std::wstring ToWidePath(const QString& path) {
    return core::utf8_to_wide(path.toUtf8().toStdString());
}

QString ToQtPath(const std::wstring& path) {
    return QString::fromStdString(core::wide_to_utf8(path));
}

bool IsJpegPhoto(const QString& path) {
    if (!HasJpegName(path)) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // Every JPEG starts with the start-of-image marker followed by another marker.
    const QByteArray head = file.read(3);
    // The length is tested first so that a shorter file is never indexed past its end. The casts
    // are needed because a signed char holding 0xFF would compare as -1.
    return head.size() == 3 && static_cast<unsigned char>(head[0]) == 0xFF &&
           static_cast<unsigned char>(head[1]) == 0xD8 &&
           static_cast<unsigned char>(head[2]) == 0xFF;
}

namespace {

// The list a file that is no JPEG photo goes to, by why.
QStringList& RefusedList(const QString& path, RefusedPhotos& refused) {
    // Expects a path that IsJpegPhoto has just refused; the last line relies on it when it takes
    // any file with content for a wrong picture. A folder named like a photo counts as NotJpeg,
    // whereas a missing file passes the first test and ends as Unreadable when it fails to open.
    const QFileInfo info(path);
    if (!HasJpegName(path) || !info.isAbsolute() || (info.exists() && !info.isFile())) {
        return refused.NotJpeg;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return refused.Unreadable;
    }
    return file.size() == 0 ? refused.Empty : refused.NotAPicture;
}

// "This file ... was" for one name, "These files ... were" for more.
QString RefusedLine(const QStringList& names, const char* one, const char* many) {
    if (names.isEmpty()) {
        return {};
    }
    return QString::fromUtf8(names.size() == 1 ? one : many).arg(names.join(QStringLiteral(", ")));
}

}  // namespace

QStringList AcceptPhotos(const QStringList& paths, const QStringList& taken,
                         RefusedPhotos* refused) {
    QStringList accepted;
    // Starting from the taken paths lets one lookup cover both rules: with a taken and a, b, b
    // chosen, only the first b is accepted. Paths are compared as exact text.
    std::set<QString> seen(taken.begin(), taken.end());
    for (const QString& path : paths) {
        if (path.isEmpty() || seen.count(path) != 0) {
            continue;
        }
        if (!IsJpegPhoto(path)) {
            if (refused != nullptr) {
                RefusedList(path, *refused).push_back(path);
            }
            continue;
        }
        seen.insert(path);
        accepted.push_back(path);
    }
    return accepted;
}

QString RefusedPhotosText(const RefusedPhotos& refused) {
    const auto names = [](const QStringList& paths) {
        QStringList fileNames;
        for (const QString& path : paths) {
            fileNames.push_back(QFileInfo(path).fileName());
        }
        return fileNames;
    };
    QStringList parts{
        RefusedLine(
            names(refused.NotJpeg),
            "Only JPEG photos (.jpg or .jpeg files on this computer) can be added. Not added: "
            "%1",
            "Only JPEG photos (.jpg or .jpeg files on this computer) can be added. Not added: "
            "%1"),
        RefusedLine(names(refused.Unreadable), "This file cannot be read and was not added: %1",
                    "These files cannot be read and were not added: %1"),
        RefusedLine(names(refused.Empty), "This file is empty and was not added: %1",
                    "These files are empty and were not added: %1"),
        RefusedLine(names(refused.NotAPicture),
                    "This file is not a JPEG picture and was not added: %1",
                    "These files are not JPEG pictures and were not added: %1"),
    };
    // RefusedLine gives an empty text for an empty list; left in, those would add blank paragraphs
    // to the joined message.
    parts.removeAll(QString());
    return parts.join(QStringLiteral("\n\n"));
}

QImage RenderTile(const QImage& picture, int rotation, bool pending) {
    QImage tile(TileSize, TileSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and whatever the frame does not cover must stay
    // see-through.
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double centre = TileSize / 2;
    // Rotation works around the origin, so the centre is moved there and back; all drawing below
    // can then use unturned tile coordinates.
    painter.translate(centre, centre);
    painter.rotate(rotation);
    painter.translate(-centre, -centre);
    const QSizeF size = FittedSize(QSizeF(picture.size()));
    const QRectF frame(centre - size.width() / 2, centre - size.height() / 2, size.width(),
                       size.height());
    if (pending) {
        FillHatched(painter, frame);
    } else {
        painter.fillRect(frame, kFrameFill);
    }
    painter.setPen(QPen(kFrameLine, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
    // The picture is scaled into the frame less 3 pixels on each side, so a 102 x 51 frame shows
    // it at 96 x 45. At 6 pixels or less nothing would remain to draw into.
    if (!picture.isNull() && size.width() > 6 && size.height() > 6) {
        painter.drawImage(frame.adjusted(3, 3, -3, -3), picture);
    }
    return tile;
}

QImage ReadTilePicture(const QString& path) {
    QImageReader reader(path);
    // The orientation stored in the file is left unapplied, so the turn comes from RenderTile's
    // rotation alone.
    reader.setAutoTransform(false);
    const QSize full = reader.size();
    // Some formats cannot tell their size before decoding; such a picture is read at full size and
    // shrunk by RenderTile.
    if (full.isValid()) {
        const QSizeF fitted = FittedSize(QSizeF(full));
        // At least one pixel a side: a 4000 x 10 strip fits as 102 x 0.255, whose height would
        // round to 0.
        reader.setScaledSize(QSize(std::max(1, static_cast<int>(std::lround(fitted.width()))),
                                   std::max(1, static_cast<int>(std::lround(fitted.height())))));
    }
    return reader.read();
}

const QImage& PlaceholderPicture() {
    // The static's initialiser runs once, even with several threads calling. The plain grey
    // fallback ensures that callers get a picture to draw when the resource cannot be loaded.
    static const QImage picture = [] {
        QImage image = LoadImageResource(154);
        if (image.isNull()) {
            image = QImage(96, 72, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(220, 220, 220));
        }
        return image;
    }();
    return picture;
}

}  // namespace Client::photo_tiles
