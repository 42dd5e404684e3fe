// Pictures held as planes: their sizes, greys kept exactly, colours back within a level, and each
// chroma sample the mean of its block (the last one taking an odd last column too).
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/graphics/qt/plane_image.h"

namespace {

using namespace Engine::Graphics::Render;

// The colour the draw program makes of a pixel's samples (its arithmetic, without filtering).
QRgb ColourAt(const QImage& planes, int x, int y) {
    const QSize picture = PlanePictureSize(planes.size());
    const int chromaWidth = picture.width() / 2;
    const int cx = std::min(x / 2, chromaWidth - 1);
    const uchar* chroma = planes.constScanLine(picture.height() + y / 2);
    const double luma = planes.constScanLine(y)[x];
    const double cb = chroma[2 * cx] - 128.0;
    const double cr = chroma[2 * cx + 1] - 128.0;
    const auto level = [](double v) {
        return std::clamp(static_cast<int>(std::lround(v)), 0, 255);
    };
    return qRgb(level(luma + 1.402 * cr), level(luma - 0.344136 * cb - 0.714136 * cr),
                level(luma + 1.772 * cb));
}

int Distance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

TEST(PlaneImage, SizesGoAndComeBack) {
    for (const QSize size :
         {QSize(2, 1), QSize(3, 3), QSize(7, 2), QSize(1920, 1440), QSize(1921, 1081)}) {
        const QSize planes = PlaneImageSize(size);
        EXPECT_EQ(planes, QSize(size.width(), size.height() + (size.height() + 1) / 2))
            << size.width();
        EXPECT_EQ(PlanePictureSize(planes), size) << size.width() << "x" << size.height();
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        EXPECT_EQ(ToPlanes(picture).size(), planes);
    }
    QImage narrow(1, 4, QImage::Format_RGB32);
    narrow.fill(Qt::white);
    EXPECT_TRUE(ToPlanes(narrow).isNull());
    EXPECT_TRUE(ToPlanes(QImage()).isNull());
}

TEST(PlaneImage, GreysStayExactAndColoursComeBackWithinALevel) {
    const struct {
        QRgb colour;
        int tolerance;
    } cases[] = {
        {qRgb(0, 0, 0), 0},      {qRgb(255, 255, 255), 0},    {qRgb(128, 128, 128), 0},
        {qRgb(37, 37, 37), 0},   {qRgb(0x20, 0x80, 0xF0), 1}, {qRgb(0x30, 0xC0, 0x40), 1},
        {qRgb(200, 40, 100), 1}, {qRgb(255, 0, 0), 2},        {qRgb(0, 255, 0), 2},
        {qRgb(0, 0, 255), 2},
    };
    for (const auto& c : cases) {
        // Odd on both sides, in a format that needs converting first.
        QImage picture(5, 3, QImage::Format_ARGB32_Premultiplied);
        picture.fill(c.colour);
        const QImage planes = ToPlanes(picture);
        ASSERT_FALSE(planes.isNull());
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                EXPECT_LE(Distance(ColourAt(planes, x, y), c.colour), c.tolerance)
                    << std::hex << c.colour << " at " << std::dec << x << "," << y;
            }
        }
    }
}

TEST(PlaneImage, EachChromaSampleIsTheMeanOfItsBlock) {
    // Columns 0-1 red, 2-4 blue; rows 0-1 then a last odd row.
    QImage picture(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            picture.setPixel(x, y, x < 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
        }
    }
    const QImage planes = ToPlanes(picture);
    for (int y = 0; y < 3; ++y) {
        EXPECT_LE(Distance(ColourAt(planes, 1, y), qRgb(255, 0, 0)), 2) << y;
        EXPECT_LE(Distance(ColourAt(planes, 4, y), qRgb(0, 0, 255)), 2) << y;
    }
    // A block of two colours gets their mean.
    QImage mixed(2, 2, QImage::Format_RGB32);
    mixed.setPixel(0, 0, qRgb(255, 0, 0));
    mixed.setPixel(1, 0, qRgb(255, 0, 0));
    mixed.setPixel(0, 1, qRgb(0, 0, 255));
    mixed.setPixel(1, 1, qRgb(0, 0, 255));
    const QImage halves = ToPlanes(mixed);
    const uchar* chroma = halves.constScanLine(2);
    // Cb of red -43, of blue +127.5; Cr of red +127.5, of blue -20.7 (around 128).
    EXPECT_NEAR(chroma[0], 128 + (-43.2 + 127.5) / 2, 1.0);
    EXPECT_NEAR(chroma[1], 128 + (127.5 - 20.7) / 2, 1.0);
}

}  // namespace
