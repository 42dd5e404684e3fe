/*
 * Checks the size arithmetic used before scaling, on plain numbers with no picture involved. A
 * table drives FitSize through shrinking, enlarging, empty and extreme sizes, and a second test
 * probes ExceedsPixelLimit right at its limit.
 */
#include <gtest/gtest.h>

#include "engine/graphics/imaging/image_geometry.h"

namespace Engine::Graphics::Imaging {
namespace {

// A source size, the box to fit it in and the size expected. With flags 0 a small source grows to
// the box; NeverEnlarge holds the scale at 1 or below.
struct FitCase {
    ImageSize source;
    std::uint32_t max_width;
    std::uint32_t max_height;
    std::uint32_t flags;
    ImageSize expected;
};

TEST(FitSize, FitsTheBoxKeepingTheAspectRatio) {
    // The smaller of the two side ratios sets the scale, and the other side is cut down, not
    // rounded: 6000 x 4000 gives min(0.2667, 0.3), so 4000 becomes 1066.67 and then 1066.
    const FitCase cases[] = {
        {{4000, 3000}, 1600, 1200, NeverEnlarge, {1600, 1200}},
        {{1000, 2400}, 1600, 1200, NeverEnlarge, {500, 1200}},
        {{640, 480}, 1600, 1200, NeverEnlarge, {640, 480}},
        {{640, 480}, 1600, 1200, 0, {1600, 1200}},
        {{2000, 1000}, 100, 100, NeverEnlarge, {100, 50}},
        {{1600, 1000}, 100, 100, NeverEnlarge, {100, 62}},
        {{6000, 4000}, 1600, 1200, NeverEnlarge, {1600, 1066}},
        {{1600, 1200}, 1600, 1200, NeverEnlarge, {1600, 1200}},
        {{1600, 900}, 1600, 1200, NeverEnlarge, {1600, 900}},
        // The side that sets the scale is exactly the box side (2156 * (1600 / 2156) is
        // 1599.999... in floating point).
        {{2156, 1000}, 1600, 1200, NeverEnlarge, {1600, 742}},
        {{161, 80}, 100, 100, NeverEnlarge, {100, 49}},
        // Every side keeps at least one pixel.
        {{5000, 10}, 100, 100, NeverEnlarge, {100, 1}},
        {{10, 5000}, 100, 100, NeverEnlarge, {1, 100}},
        {{300, 200}, 0, 0, 0, {1, 1}},
        // An empty source stays empty.
        {{0, 0}, 1600, 1200, NeverEnlarge, {0, 0}},
        {{0, 100}, 1600, 1200, 0, {0, 0}},
        // Sides at the ends of their range do not overflow.
        {{4294967295U, 1}, 4294967295U, 4294967295U, 0, {4294967295U, 1}},
        {{1, 1}, 4294967295U, 4294967295U, 0, {4294967295U, 4294967295U}},
    };
    for (const FitCase& c : cases) {
        const ImageSize fitted = FitSize(c.source, c.max_width, c.max_height, c.flags);
        EXPECT_EQ(fitted, c.expected)
            << c.source.width << "x" << c.source.height << " in " << c.max_width << "x"
            << c.max_height << " gives " << fitted.width << "x" << fitted.height;
    }
}

TEST(FitSize, PixelLimitCountsInSixtyFourBits) {
    // 16384 * 8192 is exactly 2^27, and the limit itself is allowed; one more row exceeds it.
    // 65535 * 65535 would be -131071 in signed 32-bit arithmetic and seem to pass.
    EXPECT_FALSE(ExceedsPixelLimit({16384, 8192}, std::uint64_t{1} << 27));
    EXPECT_TRUE(ExceedsPixelLimit({16384, 8193}, std::uint64_t{1} << 27));
    EXPECT_TRUE(ExceedsPixelLimit({65535, 65535}, std::uint64_t{1} << 27));
}

}  // namespace
}  // namespace Engine::Graphics::Imaging
