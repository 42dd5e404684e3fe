// The font table's height steps, the font manager's sharing, and the drawing functions: pictures
// from the resource table, the parent snapshot, regions from alpha, gradients and the rounded
// outline.
#include <QPainter>

#include "client/controls/drawing.h"
#include "tests/client_controls/controls_fixture.h"

// The font configuration and X libraries keep their one-time caches until the process ends.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer finds this hook by its unmangled name and reads one pattern per line; a leak
    // is ignored when a pattern matches its call stack, here by library name.
    return "leak:libfontconfig\nleak:libxcb\nleak:libX11\nleak:libdbus\n";
}

namespace {

using namespace Client;
using client::theme::FontRecord;
using client::theme::MakeFontRecords;
using client::theme::SystemFonts;
using testsupport::WidgetTest;

// Gives all four system fonts the same height, so a difference between the resulting records comes
// from the font table alone.
SystemFonts AllAt(int height) {
    FontRecord base{QStringLiteral("DejaVu Sans"), height, 400, false, false};
    return {base, base, base, base};
}

// A step that enlarges a font moves its height away from zero on the side it is already on: font 1
// adds 6, giving -18 from -12 and 22 from 16.
TEST(Fonts, HeightsGrowAwayFromZeroWhateverTheConvention) {
    struct Case {
        int system;
        int font;
        int height;
    };
    // Zero is treated like a negative height: font 1 gives 0 - 6 = -6, and font 8, which is one
    // smaller, gives 0 + 1 = 1.
    const Case cases[] = {
        {-12, 1, -18}, {-12, 2, -15},  {-12, 3, -14}, {-12, 4, -12}, {-12, 5, -13}, {-12, 8, -11},
        {-12, 9, -12}, {-12, 10, -14}, {16, 1, 22},   {16, 8, 15},   {0, 1, -6},    {0, 8, 1},
    };
    for (const auto& c : cases) {
        const auto records = MakeFontRecords(AllAt(c.system));
        // Fonts are numbered from 1 and the records from 0.
        EXPECT_EQ(records[static_cast<std::size_t>(c.font - 1)].height, c.height)
            << "system " << c.system << " font " << c.font;
    }
}

// The base weight is 400, so 700 can only come from the table. By index, records[7] is font 8, the
// italic one, and records[6] is font 7.
TEST(Fonts, WeightsAndItalicFollowTheTable) {
    const auto records = MakeFontRecords(AllAt(-12));
    for (int n : {1, 2, 3, 9, 10}) {
        EXPECT_EQ(records[static_cast<std::size_t>(n - 1)].weight, 700) << n;
    }
    for (int n : {4, 5, 6, 7, 8}) {
        EXPECT_EQ(records[static_cast<std::size_t>(n - 1)].weight, 400) << n;
    }
    EXPECT_TRUE(records[7].italic);
    EXPECT_FALSE(records[6].italic);
}

TEST_F(WidgetTest, FontManagerIsSharedAndKeepsThreeEqualPlainFonts) {
    const auto& first = client::theme::font_manager::instance();
    const auto& second = client::theme::font_manager::instance();
    EXPECT_EQ(first.get(), second.get());
    // Fonts 4, 6 and 7 compare equal in value, yet 4 and 6 are separate objects, as the address
    // check shows.
    EXPECT_EQ(first->Font(4), first->Font(6));
    EXPECT_EQ(first->Font(4), first->Font(7));
    EXPECT_NE(&first->Font(4), &first->Font(6));
    // The fixture sets a system height of -12; font 1 makes it -18, which is a pixel size of 18.
    EXPECT_EQ(first->Font(1).pixelSize(), 18);
    EXPECT_TRUE(first->Font(9).bold());
}

TEST_F(WidgetTest, ResourcePicturesLoadWithAlphaAndMissingOnesAreNull) {
    const QImage logo = LoadImageResource(144);
    ASSERT_FALSE(logo.isNull());
    EXPECT_EQ(logo.size(), QSize(105, 34));
    EXPECT_TRUE(logo.hasAlphaChannel());
    EXPECT_EQ(qAlpha(logo.pixel(0, 0)), 0);  // the corner stays transparent
    // The resource type is part of the key: the same id under another type finds nothing. Neither
    // this nor an unknown id is an error; both give a null image.
    EXPECT_TRUE(LoadImageResource(144, L"JPG").isNull());
    EXPECT_TRUE(LoadImageResource(9999).isNull());
    // Every picture the controls and bars name, at its size.
    const struct {
        int id;
        QSize size;
    } named[] = {{135, {80, 20}},  {140, {140, 35}}, {141, {140, 35}}, {142, {140, 35}},
                 {143, {140, 35}}, {161, {792, 45}}, {166, {486, 28}}, {168, {25, 15}},
                 {172, {58, 25}},  {179, {16, 21}},  {180, {240, 21}}, {181, {16, 21}},
                 {195, {128, 16}}};
    // A picture that fails to load has the size 0 by 0, so it fails here with its id in the
    // message.
    for (const auto& picture : named) {
        EXPECT_EQ(LoadImageResource(picture.id).size(), picture.size) << picture.id;
    }
}

TEST_F(WidgetTest, ParentSnapshotShowsTheParentsPixelsOrWhite) {
    testsupport::Host parent(QSize(100, 60), QColor(200, 30, 30));
    QWidget child(&parent);
    child.setGeometry(10, 10, 20, 20);
    // The brush's picture is as large as the child, not the parent, and holds the parent's pixels
    // at the child's place.
    const QImage under = CreateParentBackgroundBrush(&child, &parent).toImage();
    EXPECT_EQ(under.size(), QSize(20, 20));
    EXPECT_EQ(under.pixelColor(5, 5), QColor(200, 30, 30));

    QWidget empty;
    empty.resize(0, 0);
    QWidget orphan;
    orphan.resize(8, 8);
    // A parent of size 0 by 0 has no pixels to copy, so the brush is plain white.
    EXPECT_EQ(CreateParentBackgroundBrush(&orphan, &empty).toImage().pixelColor(1, 1),
              QColor(Qt::white));
}

TEST(Drawing, RegionKeepsPixelsAboveTheThreshold) {
    QImage image(6, 2, QImage::Format_ARGB32);
    // The threshold itself is excluded: 11 is in and 10 is out. The rows cover a lone pixel at the
    // left edge, one between gaps, and a long run that stops just before the right edge.
    const int alphas[2][6] = {{11, 10, 0, 255, 10, 10}, {255, 255, 255, 255, 255, 9}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 6; ++x) {
            image.setPixel(x, y, qRgba(0, 0, 0, alphas[y][x]));
        }
    }
    const QRegion region = CreateRegionFromAlpha(image, 10);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(region.contains(QPoint(x, y)), alphas[y][x] > 10) << x << "," << y;
        }
    }
    // A null image gives an empty region.
    EXPECT_TRUE(CreateRegionFromAlpha(QImage(), 10).isEmpty());
}

TEST(Drawing, RoundedOutlineCornersAndTopLine) {
    // The corners may come in either order; both calls must build the same path, element for
    // element.
    const auto path = CreateRoundedRectPath(0, 0, 100, 22);
    const auto swapped = CreateRoundedRectPath(100, 22, 0, 0);
    EXPECT_EQ(*path, *swapped);
    // The closing top line runs from (8, 0) to (96, 0).
    const QPainterPath::Element from = path->elementAt(path->elementCount() - 2);
    const QPainterPath::Element to = path->elementAt(path->elementCount() - 1);
    EXPECT_EQ(QPointF(from.x, from.y), QPointF(8, 0));
    EXPECT_EQ(QPointF(to.x, to.y), QPointF(96, 0));
    // The line stops 8 from the left and 4 from the right, but the outline as a whole still fills
    // the full 100 by 22.
    EXPECT_EQ(path->boundingRect().toRect(), QRect(0, 0, 100, 22));
}

// The middle colour lies at half the bottom coordinate, 400 / 2 = 200, and not halfway down the
// rectangle, which would be (46 + 400) / 2 = 223.
TEST(Drawing, ThreeColourGradientPutsTheMiddleAtHalfTheBottom) {
    QImage image(10, 400, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    FillThreeColorGradient(QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), painter,
                           {0, 46, 10, 400});
    // Painting is finished before the image's pixels are read.
    painter.end();
    EXPECT_EQ(image.pixelColor(5, 200), QColor(0, 255, 0));
    EXPECT_GT(image.pixelColor(5, 50).red(), 200);
    EXPECT_GT(image.pixelColor(5, 399).blue(), 200);
}

}  // namespace
