#include "engine/graphics/imaging/area_resampler.h"

#include <gtest/gtest.h>

namespace Engine::Graphics::Imaging {
namespace {

// One row of grey pixels as RGB.
Bitmap GreyRow(const std::vector<std::uint8_t>& values) {
    Bitmap row;
    row.width = static_cast<std::uint32_t>(values.size());
    row.height = 1;
    for (const std::uint8_t v : values) {
        row.pixels.insert(row.pixels.end(), {v, v, v});
    }
    return row;
}

std::vector<std::uint8_t> Reds(const Bitmap& bitmap) {
    std::vector<std::uint8_t> reds;
    for (std::size_t i = 0; i < bitmap.pixels.size(); i += 3) {
        reds.push_back(bitmap.pixels[i]);
    }
    return reds;
}

TEST(AreaResampler, EachOutputIsTheMeanOfTheAreaItCovers) {
    const struct {
        std::vector<std::uint8_t> in;
        std::uint32_t out_width;
        std::vector<std::uint8_t> expected;
    } cases[] = {
        {{0, 90, 180}, 2, {30, 150}},                               // halves of the middle pixel
        {{10, 20, 30, 40}, 2, {15, 35}},                            // whole pairs
        {{10, 20, 30, 40}, 4, {10, 20, 30, 40}},                    // unchanged
        {{0, 255}, 1, {128}},                                       // rounded once, at the end
        {{50, 200}, 4, {50, 50, 200, 200}},                         // enlarged: pixels repeat
        {{255, 255, 255, 255, 255, 255, 255}, 3, {255, 255, 255}},  // never above the input
    };
    for (const auto& c : cases) {
        const Bitmap row = GreyRow(c.in);
        const Bitmap across = ScaleBitmap(row, {c.out_width, 1});
        EXPECT_EQ(Reds(across), c.expected);
        // The same values standing as a column scale the same way down the rows.
        Bitmap column = row;
        std::swap(column.width, column.height);
        EXPECT_EQ(Reds(ScaleBitmap(column, {1, c.out_width})), c.expected);
    }
}

TEST(AreaResampler, KeepsChannelsAndResolutionApart) {
    Bitmap picture;
    picture.width = 2;
    picture.height = 2;
    picture.pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    picture.dpi_x = 300;
    picture.dpi_y = 72;
    const Bitmap one = ScaleBitmap(picture, {1, 1});
    EXPECT_EQ(one.pixels, (std::vector<std::uint8_t>{128, 128, 128}));
    EXPECT_EQ(one.dpi_x, 300);
    EXPECT_EQ(one.dpi_y, 72);
}

}  // namespace
}  // namespace Engine::Graphics::Imaging
