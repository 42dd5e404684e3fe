/*
 * Runs JpegDecoder on files written to the test folder and checks which streams it accepts, what
 * the scaled pixels look like and how four-channel colour turns into RGB. Each test writes its
 * bytes first and then calls Decodes, which opens the file, asks whether it is a JPEG, and decodes
 * to the requested size. The expected colours are computed from the formula or the inks that made
 * the picture, so no stored reference files are needed.
 */
#include <gtest/gtest.h>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cstdlib>

#include "engine/graphics/imaging/jpeg_decoder.h"
#include "image_fixture.h"

namespace Engine::Graphics::Imaging {
namespace {

class JpegDecoderTest : public testing::ImageFolder {
protected:
    // Decodes the file at the given size; false when it is no JPEG or the decoder fails.
    bool Decodes(const std::string& name, ImageSize size, Bitmap& out) const {
        // Declared before the decoder built from it, so it is destroyed after the decoder.
        const SourceFile file(dir_ / name);
        if (!JpegDecoder::Recognizes(file)) {
            return false;
        }
        JpegDecoder decoder(file);
        // The short circuit keeps Decode from being called on a decoder that did not become valid.
        return decoder.valid() && decoder.Decode(size, out);
    }
};

TEST_F(JpegDecoderTest, OnlyWholeStreamsDecode) {
    const QImage image = testing::DetailedImage(200, 120);
    const QByteArray baseline = testing::EncodeJpeg(image);
    const QByteArray progressive = testing::EncodeJpeg(image, 95, true);
    const QByteArray with_exif = testing::WithOrientation(baseline, 6);
    struct Case {
        const char* name;
        QByteArray bytes;
        bool complete;
    };
    // The failing cases lose data at different depths: inside the scan, between scans, only the
    // two-byte end marker, or after one of the two length bytes of the first segment (five bytes
    // in all). The fill-byte case copies the baseline first because insert changes the array in
    // place; extra FF bytes before a marker are legal in JPEG.
    const Case cases[] = {
        {"baseline", baseline, true},
        {"progressive, several scans", progressive, true},
        {"with an orientation block", with_exif, true},
        {"bytes after the end", baseline + QByteArray("trailer"), true},
        {"fill bytes before a marker", QByteArray(baseline).insert(2, QByteArray("\xFF\xFF", 2)),
         true},
        {"cut in the scan", baseline.left(baseline.size() * 2 / 3), false},
        {"cut before the last scan", progressive.left(progressive.lastIndexOf("\xFF\xDA")), false},
        {"end marker missing", baseline.left(baseline.size() - 2), false},
        {"cut inside a segment length", baseline.left(5), false},
        {"start of image only", baseline.left(2), false},
        {"not a JPEG", QByteArray("\x89PNG\r\n\x1A\n", 8), false},
    };
    for (const Case& c : cases) {
        WriteBytes("case.jpg", c.bytes);
        Bitmap out;
        EXPECT_EQ(Decodes("case.jpg", {100, 60}, out), c.complete) << c.name;
    }
}

TEST_F(JpegDecoderTest, ScaledDecodesKeepThePicture) {
    // A smooth picture: every reduced scale and the averaging after it must show the same.
    QImage smooth(640, 400, QImage::Format_RGB32);
    for (int y = 0; y < smooth.height(); ++y) {
        for (int x = 0; x < smooth.width(); ++x) {
            // Red rises from 0 to 255 across, green from 0 to 255 down, and blue falls from 200 to
            // 100 across, so a swapped channel, a mirrored axis or a shifted picture changes the
            // values checked below.
            smooth.setPixel(x, y, qRgb(x * 255 / 639, y * 255 / 399, 200 - x * 100 / 639));
        }
    }
    WriteBytes("smooth.jpg", testing::EncodeJpeg(smooth, 98));
    // The sizes cover full size, a changed aspect ratio, one pixel more than three eighths of the
    // width (240), exactly one eighth, and far below one eighth.
    for (const ImageSize size : {ImageSize{640, 400}, ImageSize{500, 300}, ImageSize{241, 150},
                                 ImageSize{80, 50}, ImageSize{7, 3}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        Bitmap out;
        ASSERT_TRUE(Decodes("smooth.jpg", size, out));
        ASSERT_EQ(out.width, size.width);
        ASSERT_EQ(out.height, size.height);
        // Rows are packed at three bytes per pixel without padding; the offset computed for p
        // below relies on it.
        ASSERT_EQ(out.pixels.size(), std::size_t{size.width} * size.height * 3);
        for (const auto& [fx, fy] : {std::pair{0.5, 0.5}, {0.1, 0.9}, {0.9, 0.2}}) {
            const auto x = static_cast<std::uint32_t>(fx * size.width);
            const auto y = static_cast<std::uint32_t>(fy * size.height);
            const std::uint8_t* p = out.pixels.data() + (std::size_t{y} * size.width + x) * 3;
            // The colour is compared at the pixel's centre. At width 80 the fraction 0.5 gives x =
            // 40, cx = 40.5 / 80 = 0.506 and an expected red of about 129.
            const double cx = (x + 0.5) / size.width;
            const double cy = (y + 0.5) / size.height;
            EXPECT_NEAR(p[0], 255 * cx, 6) << x << "," << y;
            EXPECT_NEAR(p[1], 255 * cy, 6) << x << "," << y;
            EXPECT_NEAR(p[2], 200 - 100 * cx, 6) << x << "," << y;
        }
    }
    Bitmap out;
    EXPECT_FALSE(Decodes("smooth.jpg", {641, 400}, out));  // never enlarged here
}

// A CMYK JPEG as Photoshop writes it: an Adobe marker and inverted inks.
QByteArray AdobeCmyk(const std::uint8_t (&inks)[4], int width, int height) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &bytes, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    // The defaults depend on in_color_space, so that must be set first. For CMYK input they also
    // turn on the Adobe marker.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
    for (std::size_t i = 0; i < row.size(); ++i) {
        row[i] = inks[i % 4];
    }
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    // The memory destination sets bytes and size when compression finishes, so they are read only
    // after this call. The library allocated the buffer with malloc, and it is copied before being
    // freed.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray result(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
    std::free(bytes);
    return result;
}

TEST_F(JpegDecoderTest, CmykFilesBecomeRgb) {
    // Inverted inks: (255, 0, 0, 255) is full red, (128, 255, 255, 255) a darker red.
    const struct {
        std::uint8_t inks[4];
        int red, green, blue;
    } cases[] = {{{255, 0, 0, 255}, 255, 0, 0},
                 {{128, 255, 255, 255}, 128, 255, 255},
                 {{255, 255, 255, 0}, 0, 0, 0}};
    // The expected channels equal ink times fourth ink over 255: 128 * 255 / 255 = 128, and a
    // fourth ink of 0 gives black. The picture is one flat colour, so its first pixel stands for
    // the whole.
    for (const auto& c : cases) {
        WriteBytes("cmyk.jpg", AdobeCmyk(c.inks, 32, 16));
        Bitmap out;
        ASSERT_TRUE(Decodes("cmyk.jpg", {16, 8}, out));
        EXPECT_NEAR(out.pixels[0], c.red, 3);
        EXPECT_NEAR(out.pixels[1], c.green, 3);
        EXPECT_NEAR(out.pixels[2], c.blue, 3);
    }
}

}  // namespace
}  // namespace Engine::Graphics::Imaging
