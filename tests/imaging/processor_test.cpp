/*
 * Tests ImageProcessor from end to end: a source is written to the test folder, ResizeAndSave or
 * SaveImage is called with wide paths, and the result is read back through Qt. The checks cover
 * target size, format, picture content, orientation and exact error texts, as well as what is left
 * in the folder after a failure. Failures arrive as exceptions, which FailureOf turns into strings
 * for comparison. The last two tests need no folder and query the encoder lookup and the status
 * texts.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <latch>
#include <thread>

#include "core/exceptions.h"
#include "core/text.h"
#include "engine/graphics/imaging/image_processor.h"
#include "image_fixture.h"

namespace Engine::Graphics::Imaging {
namespace {

using testing::DetailedImage;
using testing::EncodeJpeg;

class ImageProcessorTest : public testing::ImageFolder {
protected:
    ImageProcessor& processor() { return *ImageProcessor::instance(); }

    // The text of the failure of a call, empty when it succeeds.
    template <class Call>
    std::string FailureOf(Call call) {
        // Only this exception type is turned into text; another type passes through and fails the
        // test instead of looking like an expected error.
        try {
            call();
        } catch (const core::invalid_operation_exception& e) {
            return e.what();
        }
        return {};
    }

    // Error messages quote the full path in UTF-8, so expected texts are built from the same wide
    // path that the processor receives.
    std::string Utf8(const std::string& name) const { return core::wide_to_utf8(Path(name)); }
};

TEST_F(ImageProcessorTest, ScalesToFitAndWritesTheFormatOfTheExtension) {
    struct Case {
        int width, height;
        std::string target;
        std::uint32_t max_width, max_height, flags;
        int expected_width, expected_height;
        const char* format;
    };
    // The tighter side sets the scale and the other is rounded down: 1600 x 1000 into 100 x 100
    // gives 62.5, so 62. A side never drops below 1, as 2000 x 8 (0.4 high) and the 0 x 0 box
    // show. Without NeverEnlarge, 640 x 480 grows to fill the box. The extension is matched in any
    // letter case and taken after the last dot.
    const Case cases[] = {
        {4000, 3000, "a.jpg", 1600, 1200, NeverEnlarge, 1600, 1200, "jpeg"},
        {1000, 2400, "b.JPG", 1600, 1200, NeverEnlarge, 500, 1200, "jpeg"},
        {640, 480, "c.Jpg", 1600, 1200, NeverEnlarge, 640, 480, "jpeg"},
        {640, 480, "d.png", 1600, 1200, 0, 1600, 1200, "png"},
        {2000, 1000, "e.bmp", 100, 100, NeverEnlarge, 100, 50, "bmp"},
        {1600, 1000, "f.jpg", 100, 100, NeverEnlarge, 100, 62, "jpeg"},
        {2000, 8, "g.png", 100, 100, NeverEnlarge, 100, 1, "png"},
        {301, 200, "h.x.png", 0, 0, 0, 1, 1, "png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        WriteBytes("source.jpg", EncodeJpeg(DetailedImage(c.width, c.height)));
        processor().ResizeAndSave(Path("source.jpg"), Path(c.target), c.max_width, c.max_height,
                                  c.flags);
        QByteArray written = ReadBytes(c.target);
        QBuffer buffer(&written);
        buffer.open(QIODevice::ReadOnly);
        // The reader sees only a buffer with no name, so the format it reports comes from the
        // bytes written and not from the target's extension.
        QImageReader reader(&buffer);
        EXPECT_EQ(reader.format(), c.format);
        const QImage image = reader.read();
        EXPECT_EQ(image.width(), c.expected_width);
        EXPECT_EQ(image.height(), c.expected_height);
    }
}

// The peak signal-to-noise ratio of two pictures of the same size, in dB.
double Psnr(const QImage& a, const QImage& b) {
    double squares = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
                squares += d * d;
            }
        }
    }
    const double mean = squares / (3.0 * a.width() * a.height());
    // The floor avoids a division by zero for identical pictures, which then score about 138 dB. A
    // mean squared error of 65 gives about 30 dB. The leading 3.0 makes the product of the sizes a
    // floating-point one.
    return 10 * std::log10(255.0 * 255.0 / std::max(mean, 1e-9));
}

TEST_F(ImageProcessorTest, JpegCopiesShowTheSmoothlyScaledPicture) {
    // A photo-like picture without fine detail: its copies must match a smooth scale of it.
    QImage photo(900, 600, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x) {
            // The sine and cosine keep red and green between 28 and 228, and blue ends at 1498 *
            // 255 / 1500 = 254, so no channel leaves the byte range.
            photo.setPixel(
                x, y,
                qRgb(128 + static_cast<int>(100 * std::sin(x * 0.02)),
                     128 + static_cast<int>(100 * std::cos(y * 0.03)), (x + y) * 255 / 1500));
        }
    }
    WriteBytes("photo.jpg", EncodeJpeg(photo, 95));
    processor().ResizeAndSave(Path("photo.jpg"), {{Path("copy.jpg"), 300, 300, NeverEnlarge},
                                                  {Path("thumb.jpg"), 60, 60, NeverEnlarge}});
    // The reference is scaled from the JPEG as read back, not from the original picture, so the
    // loss of the first encode is in both sides of the comparison.
    const QImage full = ReadImage("photo.jpg");
    for (const auto& [name, size] :
         {std::pair{"copy.jpg", QSize(300, 200)}, std::pair{"thumb.jpg", QSize(60, 40)}}) {
        SCOPED_TRACE(name);
        const QImage copy = ReadImage(name);
        ASSERT_EQ(copy.size(), size);
        EXPECT_EQ(testing::FirstQuantValue(ReadBytes(name)), 8);  // quality 75
        // As close as the smooth scale itself comes through a quality 75 encode, within 1 dB.
        const QImage reference = full.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QImage encoded_reference;
        encoded_reference.loadFromData(EncodeJpeg(reference, 75), "jpeg");
        // The first limit moves with what quality 75 costs this picture; the second is a fixed
        // floor, so a poor reference encode cannot make the test pass by itself.
        EXPECT_GT(Psnr(copy, reference), Psnr(encoded_reference, reference) - 1.0);
        EXPECT_GT(Psnr(copy, reference), 30.0);
    }
}

TEST_F(ImageProcessorTest, JpegTargetsAreWrittenAtQuality75) {
    WriteBytes("source.png", QByteArray());
    const QImage image = DetailedImage(64, 48);
    // A PNG source has no quantisation tables, so the table found in the output must come from the
    // processor's own encode.
    image.save(QString::fromStdString(Utf8("source.png")), "png");
    processor().ResizeAndSave(Path("source.png"), Path("out.jpg"), 32, 32, NeverEnlarge);
    // Quality 75 halves the standard tables, whose first luminance value is 16.
    EXPECT_EQ(testing::FirstQuantValue(ReadBytes("out.jpg")), 8);
}

TEST_F(ImageProcessorTest, OneDecodeServesSeveralTargets) {
    QImage source(1200, 800, QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            source.setPixel(x, y, qRgb(x * 255 / 1199, y * 255 / 799, 128));
        }
    }
    WriteBytes("source.jpg", EncodeJpeg(source));
    // The first box is larger than the source, so that target keeps 1200 x 800, while the second
    // shrinks to 100 x 66 (800 * 100 / 1200 = 66.7, rounded down). Both come from a single call.
    processor().ResizeAndSave(Path("source.jpg"), {{Path("original.jpg"), 1600, 1200, NeverEnlarge},
                                                   {Path("thumb.png"), 100, 100, NeverEnlarge}});
    EXPECT_EQ(ReadImage("original.jpg").size(), QSize(1200, 800));
    const QImage thumb = ReadImage("thumb.png");
    ASSERT_EQ(thumb.size(), QSize(100, 66));
    // The thumbnail shows the same picture as a thumbnail made alone, within scaling noise.
    processor().ResizeAndSave(Path("source.jpg"), Path("alone.png"), 100, 100, NeverEnlarge);
    const QImage alone = ReadImage("alone.png");
    for (const QPoint p : {QPoint(5, 5), QPoint(50, 33), QPoint(94, 60)}) {
        // One thumbnail pixel spans about 2.6 levels of red and 3.9 of green, so a tolerance of 4
        // allows a shift of roughly one pixel. Blue is constant and would show nothing.
        EXPECT_NEAR(qRed(thumb.pixel(p)), qRed(alone.pixel(p)), 4);
        EXPECT_NEAR(qGreen(thumb.pixel(p)), qGreen(alone.pixel(p)), 4);
    }
}

TEST_F(ImageProcessorTest, UnknownExtensionsAreRefusedAndWriteNothing) {
    WriteBytes("source.jpg", EncodeJpeg(DetailedImage(64, 48)));
    // The name .jpeg is refused although the format is known, a dot in a folder name does not
    // count as an extension, and only the last extension matters. The folder dotted.dir does not
    // exist, yet the message is still about the format.
    for (const std::string name : {"out.jpeg", "out.gif", "out", "dotted.dir/out", "out.jpg.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FailureOf([&] {
                      processor().ResizeAndSave(Path("source.jpg"), Path(name), 32, 32,
                                                NeverEnlarge);
                  }),
                  "Cannot save the image '" + Utf8(name) +
                      "': The specified image file format is not known.");
    }
    // An exact listing also catches an empty target or a temporary file left behind.
    EXPECT_EQ(Entries(), std::vector<std::string>{"source.jpg"});
}

TEST_F(ImageProcessorTest, UnreadableSourcesFailWithTheirReasonAndKeepTheTarget) {
    const QByteArray good = EncodeJpeg(DetailedImage(320, 240));
    struct Case {
        const char* name;
        QByteArray bytes;
        std::string reason;
    };
    const std::string damaged = "The image data is incomplete or damaged.";
    // Three bytes of a JPEG are enough for it to be reported as damaged rather than unknown. The
    // huge case changes only the declared size: 60000 * 60000 is 3.6 billion pixels, and the error
    // must name the size limit although the scan data is far too short for it.
    const Case cases[] = {
        {"empty.jpg", QByteArray(), "The specified image file format is not known."},
        {"text.jpg", QByteArray("just some text, not a picture"),
         "The specified image file format is not known."},
        {"truncated.jpg", good.left(good.size() / 2), damaged},
        {"no-end.jpg", good.left(good.size() - 2), damaged},
        {"header-only.jpg", good.left(good.indexOf(QByteArray("\xFF\xDA", 2))), damaged},
        {"soi-only.jpg", good.left(3), damaged},
        {"huge.jpg", testing::WithDeclaredSize(good, 60000, 60000),
         "its size of 60000 x 60000 pixels is above the limit of 134217728 pixels."},
    };
    // Written once before the failing calls and compared after the last of them, so a single
    // failure that touches the target is noticed.
    WriteBytes("out.jpg", "earlier content");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(c.name, c.bytes);
        EXPECT_EQ(FailureOf([&] {
                      processor().ResizeAndSave(Path(c.name), Path("out.jpg"), 1600, 1200,
                                                NeverEnlarge);
                  }),
                  "Cannot load the image '" + Utf8(c.name) + "': " + c.reason);
    }
    EXPECT_EQ(FailureOf([&] {
                  processor().ResizeAndSave(Path("missing.jpg"), Path("out.jpg"), 16, 16, 0);
              }),
              "Cannot load the image '" + Utf8("missing.jpg") +
                  "': The specified image file or metafile cannot be found.");
    // A folder exists under its name but cannot be read as a file, so the reason is the system's
    // own error text, unlike the fixed text for a missing file.
    std::filesystem::create_directory(dir_ / "folder.jpg");
    EXPECT_EQ(FailureOf([&] {
                  processor().ResizeAndSave(Path("folder.jpg"), Path("out.jpg"), 16, 16, 0);
              }),
              "Cannot load the image '" + Utf8("folder.jpg") + "': Is a directory");
    EXPECT_EQ(ReadBytes("out.jpg"), "earlier content");
}

TEST_F(ImageProcessorTest, AFullSizeDecodeBeyondTheDecoderMemoryLimitFailsAsSuch) {
    // 9600 x 5000 colour pixels take over 137 MiB decoded, above the decoder's 128 MiB default.
    // Scaled down, both formats are decoded into the smaller picture and succeed.
    QImage big(9600, 5000, QImage::Format_RGB32);
    // The 48 million pixels stay below the limit of 134217728 pixels, so the failure expected at
    // the end is the memory one and not the size check. At three bytes each they take 144,000,000
    // bytes.
    big.fill(qRgb(10, 200, 30));
    for (const char* format : {"png", "jpg"}) {
        SCOPED_TRACE(format);
        const std::string name = std::string("big.") + format;
        ASSERT_TRUE(big.save(QString::fromStdString(Utf8(name)), format));
        processor().ResizeAndSave(Path(name), Path("out.jpg"), 1600, 1200, NeverEnlarge);
        EXPECT_EQ(ReadImage("out.jpg").size(), QSize(1600, 833));
    }
    EXPECT_EQ(FailureOf([&] {
                  // The box is larger than the picture and enlarging is off, so the target has the
                  // full 9600 x 5000 and the decode cannot be reduced.
                  processor().ResizeAndSave(Path("big.png"), Path("out.png"), 20000, 20000,
                                            NeverEnlarge);
              }),
              "Cannot load the image '" + Utf8("big.png") +
                  "': Could not allocate memory to process the method call.");
}

TEST_F(ImageProcessorTest, ReplacesAnEarlierTargetWholeAndReportsWriteFailures) {
    WriteBytes("source.jpg", EncodeJpeg(DetailedImage(64, 48)));
    WriteBytes("out.png", "left from an earlier attempt");
    processor().ResizeAndSave(Path("source.jpg"), Path("out.png"), 32, 32, NeverEnlarge);
    EXPECT_EQ(ReadImage("out.png").size(), QSize(32, 24));
    // The list must hold just these two names, so no temporary file may remain after a successful
    // replacement.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"out.png", "source.jpg"}));

    EXPECT_EQ(FailureOf([&] {
                  // Missing folders on the way to the target are not created; the system's error
                  // is reported.
                  processor().ResizeAndSave(Path("source.jpg"), Path("no/such/out.png"), 32, 32,
                                            NeverEnlarge);
              }),
              "Cannot save the image '" + Utf8("no/such/out.png") + "': No such file or directory");
}

TEST_F(ImageProcessorTest, PathsOutsideAsciiAreUtf8Names) {
    // These bytes are the UTF-8 form of U+0444 U+043E U+0442 U+043E, the name passed below as wide
    // characters.
    WriteBytes("\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.jpg", EncodeJpeg(DetailedImage(64, 48)));
    const std::wstring folder = core::utf8_to_wide(dir_.string());
    processor().ResizeAndSave(folder + L"/\x0444\x043E\x0442\x043E.jpg",
                              folder + L"/\x00FC\x0301-\x6F22.PNG", 32, 32, NeverEnlarge);
    // The name holds U+00FC followed by the combining mark U+0301. Reading it by these exact bytes
    // checks that the two were not joined into U+01D8 on the way to the file system.
    EXPECT_EQ(ReadImage("\xC3\xBC\xCC\x81-\xE6\xBC\xA2.PNG").size(), QSize(32, 24));
}

TEST_F(ImageProcessorTest, AppliesTheRecordedOrientation) {
    // Stored 40 x 20: red in the top-left corner, green in the top-right one.
    QImage stored(40, 20, QImage::Format_RGB32);
    stored.fill(qRgb(128, 128, 128));
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            stored.setPixel(x, y, qRgb(255, 0, 0));
            stored.setPixel(30 + x, y, qRgb(0, 255, 0));
        }
    }
    const QByteArray jpeg = EncodeJpeg(stored, 100);
    enum Corner { TL, TR, BL, BR };
    struct Case {
        int orientation;
        Corner red, green;
    };
    // Each row tells where the red and green corners must appear. Orientation 6 is a quarter turn
    // clockwise: top left moves to top right, and top right to bottom right. Together the two
    // corners tell all eight cases apart, mirrored ones included.
    const Case cases[] = {{1, TL, TR}, {2, TR, TL}, {3, BR, BL}, {4, BL, BR},
                          {5, TL, BL}, {6, TR, BR}, {7, BR, TR}, {8, BL, TL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        WriteBytes("turned.jpg", testing::WithOrientation(jpeg, c.orientation));
        // Fit into 20 x 20: half size, laid out as shown.
        processor().ResizeAndSave(Path("turned.jpg"), Path("out.png"), 20, 20, NeverEnlarge);
        const QImage out = ReadImage("out.png");
        // Orientations 5 to 8 swap the sides, so 40 x 20 becomes 20 x 40 and fits the box as 10 x
        // 20.
        const bool turned = c.orientation >= 5;
        ASSERT_EQ(out.size(), turned ? QSize(10, 20) : QSize(20, 10));
        const auto at = [&](Corner corner) {
            // The 10-pixel patches are 5 pixels wide after halving, so 2 from the edge is their
            // middle, away from the blurred border: at width 20 the right sample is x = 17, the
            // centre of 15 to 19.
            const int x = corner == TL || corner == BL ? 2 : out.width() - 3;
            const int y = corner == TL || corner == TR ? 2 : out.height() - 3;
            return out.pixel(x, y);
        };
        EXPECT_GT(qRed(at(c.red)), 200);
        EXPECT_LT(qGreen(at(c.red)), 60);
        EXPECT_GT(qGreen(at(c.green)), 200);
        EXPECT_LT(qRed(at(c.green)), 60);
    }
}

TEST_F(ImageProcessorTest, SavesABitmapAsOpaqueColourWithItsResolution) {
    Bitmap bitmap;
    bitmap.width = 3;
    bitmap.height = 2;
    // Three bytes per pixel, rows packed: 3 * 2 * 3 = 18. A row of 9 bytes is not a multiple of 4,
    // so reading it as padded would shift the second row and fail the check of pixel (2, 1), the
    // last three values.
    bitmap.pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    bitmap.dpi_x = 300;
    bitmap.dpi_y = 150;
    processor().SaveImage(bitmap, Path("bitmap.png"));
    const QImage image = ReadImage("bitmap.png");
    ASSERT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(2, 0), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(2, 1), qRgb(70, 80, 90));
    // PNG stores pixels per metre: 300 / 0.0254 = 11811.02 and 150 / 0.0254 = 5905.51, which is
    // rounded up to 5906. Different values on the two axes reveal a swap.
    EXPECT_EQ(image.dotsPerMeterX(), 11811);
    EXPECT_EQ(image.dotsPerMeterY(), 5906);

    // One byte too few for the declared size must be refused, as must a default-constructed
    // bitmap.
    bitmap.pixels.pop_back();
    EXPECT_EQ(FailureOf([&] { processor().SaveImage(bitmap, Path("short.png")); }),
              "Cannot save the image '" + Utf8("short.png") +
                  "': One of the arguments passed to the method is not valid.");
    EXPECT_EQ(FailureOf([&] { processor().SaveImage(Bitmap{}, Path("empty.bmp")); }),
              "Cannot save the image '" + Utf8("empty.bmp") +
                  "': One of the arguments passed to the method is not valid.");
}

TEST_F(ImageProcessorTest, TransparentSourcesAreLaidOverBlack) {
    QImage source(8, 8, QImage::Format_ARGB32);
    // The transparent pixels are white underneath, so simply dropping the alpha channel would show
    // white instead of the expected black. The target has the source's size, which keeps scaling
    // from mixing neighbouring pixels.
    source.fill(qRgba(255, 255, 255, 0));
    source.setPixel(0, 0, qRgba(200, 100, 50, 255));
    source.save(QString::fromStdString(Utf8("alpha.png")), "png");
    processor().ResizeAndSave(Path("alpha.png"), Path("out.bmp"), 8, 8, NeverEnlarge);
    const QImage out = ReadImage("out.bmp");
    EXPECT_FALSE(out.hasAlphaChannel());
    EXPECT_EQ(out.pixel(0, 0), qRgb(200, 100, 50));
    EXPECT_EQ(out.pixel(5, 5), qRgb(0, 0, 0));
}

TEST_F(ImageProcessorTest, ThreadsScaleAtTheSameTimeWithoutAnApplicationObject) {
    // The image plugins load and work without any Qt application object.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    WriteBytes("source.jpg", EncodeJpeg(DetailedImage(400, 300)));
    constexpr int kThreads = 4;
    std::latch start(kThreads);
    // Sized up front with one slot per thread, so the threads write without a lock and the vector
    // never moves. The slots are read only after the joins.
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop changes it while the threads run. The
        // latch holds each thread until all four have arrived, so the calls overlap.
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            const std::string name = "out" + std::to_string(i) + (i % 2 == 0 ? ".jpg" : ".png");
            failures[i] = FailureOf([&] {
                processor().ResizeAndSave(Path("source.jpg"), Path(name), 100 + i, 100, 0);
            });
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(failures[i], "") << i;
        const std::string name = "out" + std::to_string(i) + (i % 2 == 0 ? ".jpg" : ".png");
        // The widths differ per thread, so a mixed-up result shows. From 400 x 300 the width is
        // the tighter side: at 103 wide the height is about 77, below the limit of 100.
        EXPECT_EQ(ReadImage(name).width(), 100 + i);
    }
}

TEST(ImageProcessorEncoders, FindsEncodersByTheirExactMimeType) {
    ImageProcessor& processor = *ImageProcessor::instance();
    std::string format;
    EXPECT_GE(processor.GetEncoderClsid(L"image/jpeg", format), 0);
    EXPECT_TRUE(format == "jpeg" || format == "jpg") << format;
    EXPECT_GE(processor.GetEncoderClsid(L"image/png", format), 0);
    EXPECT_EQ(format, "png");
    EXPECT_GE(processor.GetEncoderClsid(L"image/bmp", format), 0);
    format = "kept";
    // The match is case-sensitive and covers the whole type. A failed lookup returns -1 and leaves
    // the format string as it was, hence the marker text set before.
    EXPECT_EQ(processor.GetEncoderClsid(L"IMAGE/JPEG", format), -1);
    EXPECT_EQ(processor.GetEncoderClsid(L"image/tiff-fax", format), -1);
    EXPECT_EQ(format, "kept");
}

TEST(ImageProcessorStatus, TextsOfTheStatusNumbers) {
    const std::pair<std::int32_t, const wchar_t*> cases[] = {
        {0, L"Ok."},
        {2, L"One of the arguments passed to the method is not valid."},
        {13, L"The specified image file format is not known."},
        {20,
         L"The specified property is not supported by the format of the image and, therefore, "
         L"cannot be set."},
        {21, L"Unrecognized Error."},
        {-1, L"Unrecognized Error."},
    };
    for (const auto& [status, text] : cases) {
        EXPECT_EQ(ImageProcessor::GetStatusText(status), text) << status;
    }
}

}  // namespace
}  // namespace Engine::Graphics::Imaging
