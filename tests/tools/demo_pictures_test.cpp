// The demo account's pictures: full size and thumbnail decode at their sizes, and the pictures
// differ from each other in colour, so a slideshow of them is visibly a slideshow.
#include <gtest/gtest.h>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "tools/service/demo_pictures.h"

namespace lumivale::test {
namespace {

// width and height hold the size of the whole image, while mean (red, green, blue) and spread are
// taken from the scaled-down pixels, on a scale of 0 to 255.
struct Decoded {
    int width = 0, height = 0;
    double mean[3] = {0, 0, 0};
    double spread = 0;  // standard deviation of the luma
};

Decoded decode(const std::string& jpeg) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    // The error handler has to be in place before jpeg_create_decompress, which can already report
    // errors through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
    jpeg_read_header(&info, TRUE);
    // Set after jpeg_read_header, which fills in the defaults and would overwrite it, and before
    // jpeg_start_decompress, which fixes the output format. RGB gives the three bytes a pixel that
    // the row buffer and the indexes below count on.
    info.out_color_space = JCS_RGB;
    info.scale_denom = 4;  // enough detail for the statistics, four times less work
    jpeg_start_decompress(&info);
    Decoded out;
    // image_width and image_height come from the JPEG header and ignore the scaling; the loop
    // below has to use output_width and output_height instead.
    out.width = static_cast<int>(info.image_width);
    out.height = static_cast<int>(info.image_height);
    std::vector<unsigned char> row(info.output_width * 3);
    double sum = 0, squares = 0, n = 0;
    while (info.output_scanline < info.output_height) {
        JSAMPROW pointer = row.data();
        jpeg_read_scanlines(&info, &pointer, 1);
        for (std::size_t x = 0; x < info.output_width; ++x) {
            const double luma = 0.3 * row[x * 3] + 0.59 * row[x * 3 + 1] + 0.11 * row[x * 3 + 2];
            for (int k = 0; k < 3; ++k) {
                out.mean[k] += row[x * 3 + static_cast<std::size_t>(k)];
            }
            sum += luma;
            squares += luma * luma;
            n += 1;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    for (auto& m : out.mean) {
        m /= n;
    }
    // The root of the mean square less the squared mean: half the pixels at 100 and half at 200
    // give 25000 - 22500 = 2500, so a spread of 50. A picture of one colour gives about 0.
    out.spread = std::sqrt(squares / n - (sum / n) * (sum / n));
    return out;
}

TEST(DemoPictures, SizedVariedAndWithMatchingThumbnails) {
    std::vector<Decoded> pictures;
    for (unsigned variant = 0; variant < 16; ++variant) {
        const auto picture = service::make_demo_picture(variant);
        const Decoded full = decode(picture.original);
        const Decoded thumb = decode(picture.thumb);
        EXPECT_EQ(full.width, 1600);
        EXPECT_EQ(full.height, 1200);
        EXPECT_EQ(thumb.width, 100);
        EXPECT_EQ(thumb.height, 75);
        EXPECT_GT(full.spread, 20.0) << "variant " << variant << " is nearly flat";
        for (int k = 0; k < 3; ++k) {
            // Scaling down hardly moves a picture's average colour, so each channel may differ by
            // 12 at most.
            EXPECT_NEAR(full.mean[k], thumb.mean[k], 12.0) << "thumbnail of another picture";
        }
        // Compares with the earlier variants only, which still covers each pair once. Means of
        // (100, 120, 90) and (102, 121, 92) are 5 apart and would fail.
        for (const auto& other : pictures) {
            const double distance = std::abs(full.mean[0] - other.mean[0]) +
                                    std::abs(full.mean[1] - other.mean[1]) +
                                    std::abs(full.mean[2] - other.mean[2]);
            EXPECT_GT(distance, 6.0) << "variant " << variant << " looks like an earlier one";
        }
        pictures.push_back(full);
    }
}

}  // namespace
}  // namespace lumivale::test
