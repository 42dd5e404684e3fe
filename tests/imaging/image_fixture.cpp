/*
 * Makes test pictures and the folder that image tests work in. Pictures come from a formula and
 * are encoded to JPEG in memory; further helpers insert a segment into those bytes, overwrite the
 * size in the frame header, or read one table value back. ImageFolder creates dir_ before a test
 * and deletes it afterwards. Its path, read, write and listing helpers resolve names against dir_,
 * so they depend on SetUp having run.
 */
#include "image_fixture.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

#include "core/text.h"

namespace Engine::Graphics::Imaging::testing {

QImage DetailedImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Masking with 255 wraps the values into a byte, which gives steep jumps between
            // neighbours. Pixel (10, 3) becomes red 73, green 10 ^ 3 = 9 and blue 30 / 3 = 10.
            row[x] = qRgb((x * 7 + y) & 255, (x ^ y) & 255, (x * y / 3) & 255);
        }
    }
    return image;
}

QByteArray EncodeJpeg(const QImage& image, int quality, bool progressive) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

QByteArray WithOrientation(const QByteArray& jpeg, int orientation) {
    // APP1 "Exif": a little-endian TIFF header and one directory entry, tag 0x0112 (SHORT).
    const unsigned char exif[] = {0xFF,
                                  0xE1,
                                  0x00,
                                  34,
                                  'E',
                                  'x',
                                  'i',
                                  'f',
                                  0,
                                  0,
                                  'I',
                                  'I',
                                  0x2A,
                                  0x00,
                                  0x08,
                                  0x00,
                                  0x00,
                                  0x00,
                                  0x01,
                                  0x00,
                                  0x12,
                                  0x01,
                                  0x03,
                                  0x00,
                                  0x01,
                                  0x00,
                                  0x00,
                                  0x00,
                                  static_cast<unsigned char>(orientation),
                                  0x00,
                                  0x00,
                                  0x00,
                                  0x00,
                                  0x00,
                                  0x00,
                                  0x00};
    // The first two bytes are the start-of-image marker, which must stay in front. The length byte
    // 34 counts itself and the rest of the segment but not the FF E1 marker, so the array holds 36
    // bytes; a change to the array must keep the two in step.
    QByteArray result = jpeg.left(2);
    result.append(reinterpret_cast<const char*>(exif), sizeof exif);
    result.append(jpeg.mid(2));
    return result;
}

QByteArray WithDeclaredSize(QByteArray jpeg, int width, int height) {
    // FF C0 marks a baseline frame, so the input must not be progressive, whose frame marker is FF
    // C2. After the marker come two length bytes and one precision byte, then height before width,
    // high byte first: 60000 is stored as EA 60.
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    EXPECT_GT(sof, 0);
    jpeg[sof + 5] = static_cast<char>(height >> 8);
    jpeg[sof + 6] = static_cast<char>(height & 255);
    jpeg[sof + 7] = static_cast<char>(width >> 8);
    jpeg[sof + 8] = static_cast<char>(width & 255);
    return jpeg;
}

int FirstQuantValue(const QByteArray& jpeg) {
    const qsizetype dqt = jpeg.indexOf(QByteArray("\xFF\xDB", 2));
    if (dqt < 0 || dqt + 5 >= jpeg.size()) {
        return -1;
    }
    // The marker, two length bytes and one byte for precision and table number precede the first
    // value, hence offset 5. The cast keeps values above 127 positive, so -1 can only mean that no
    // table was found.
    return static_cast<unsigned char>(jpeg[dqt + 5]);
}

void ImageFolder::SetUp() {
    std::random_device random;
    dir_ = std::filesystem::temp_directory_path() /
           ("lumivale-imaging-" + std::to_string(random()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(dir_);
}

void ImageFolder::TearDown() {
    std::error_code ignored;
    // The error_code overload reports a failed deletion here instead of throwing out of the
    // teardown.
    std::filesystem::remove_all(dir_, ignored);
}

std::wstring ImageFolder::Path(const std::string& name) const {
    return core::utf8_to_wide((dir_ / name).string());
}

void ImageFolder::WriteBytes(const std::string& name, const QByteArray& bytes) const {
    std::ofstream out(dir_ / name, std::ios::binary);
    out.write(bytes.constData(), bytes.size());
}

QByteArray ImageFolder::ReadBytes(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    // A file that cannot be opened yields an empty array, the same as an empty file.
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    return QByteArray::fromStdString(content);
}

QImage ImageFolder::ReadImage(const std::string& name) const {
    QByteArray bytes = ReadBytes(name);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // Without a format or file name the reader detects the type from the bytes, so a wrong
    // extension does not matter. It also leaves a recorded orientation unapplied, and a failed
    // read gives a null image.
    QImageReader reader(&buffer);
    return reader.read();
}

std::vector<std::string> ImageFolder::Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        names.push_back(entry.path().filename().string());
    }
    // The directory iterator promises no order; sorting lets tests compare the whole list.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace Engine::Graphics::Imaging::testing
