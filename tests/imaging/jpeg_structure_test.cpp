/*
 * Checks IsCompleteJpeg directly on byte arrays, without writing files or asking for pixels. Valid
 * streams from the fixture are extended, padded or cut, and the answer must depend on whether the
 * stream runs through to its end marker. The table has the same cases as the whole-stream test of
 * the decoder, so a change to what counts as complete affects both.
 */
#include <gtest/gtest.h>

#include "engine/graphics/imaging/jpeg_structure.h"
#include "image_fixture.h"

namespace Engine::Graphics::Imaging {
namespace {

bool Complete(const QByteArray& bytes) {
    return IsCompleteJpeg(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                          static_cast<std::size_t>(bytes.size()));
}

TEST(JpegStructure, WholeStreamsEndAtTheirEndOfImageMarker) {
    const QImage image = testing::DetailedImage(200, 120);
    const QByteArray baseline = testing::EncodeJpeg(image);
    const QByteArray progressive = testing::EncodeJpeg(image, 95, true);
    const QByteArray with_exif = testing::WithOrientation(baseline, 6);
    struct Case {
        const char* name;
        QByteArray bytes;
        bool complete;
    };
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
        EXPECT_EQ(Complete(c.bytes), c.complete) << c.name;
    }
}

}  // namespace
}  // namespace Engine::Graphics::Imaging
