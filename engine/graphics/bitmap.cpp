/*
 * Implements bitmaps on top of QImage. The factories, and FitWithin when it scales, pass their
 * QImage through Wrap, which stores it as ARGB32 in a new Data, so the readers meet a single pixel
 * format. A failed decode arrives at Wrap as a null QImage and leaves the Data empty. Copies of a
 * Bitmap share one Data.
 */
#include "engine/graphics/bitmap.h"

#include <QImageReader>
#include <QString>

#include "engine/graphics/qt/bitmap_data.h"

namespace Engine::Graphics::Render {

namespace {

std::shared_ptr<Bitmap> Wrap(QImage image) {
    auto data = std::make_shared<Bitmap::Data>();
    if (!image.isNull()) {
        data->Image = image.convertToFormat(QImage::Format_ARGB32);
    }
    return std::make_shared<Bitmap>(std::move(data));
}

}  // namespace

Bitmap::Bitmap() : data_(std::make_shared<Data>()) {}
// The data must not be null, because the readers below dereference it without a check.
Bitmap::Bitmap(std::shared_ptr<const Data> data) : data_(std::move(data)) {}
Bitmap::~Bitmap() = default;
Bitmap::Bitmap(const Bitmap&) = default;
Bitmap& Bitmap::operator=(const Bitmap&) = default;

std::shared_ptr<Bitmap> Bitmap::FromFile(const std::wstring& path) {
    QImageReader reader(QString::fromStdWString(path));
    return Wrap(reader.read());
}

std::shared_ptr<Bitmap> Bitmap::FromData(const std::uint8_t* bytes, std::size_t size) {
    QImage image;
    // loadFromData takes its length as an int, so a larger size is not narrowed but leaves the
    // image null.
    if (bytes != nullptr && size > 0 && size <= static_cast<std::size_t>(INT32_MAX)) {
        image.loadFromData(bytes, static_cast<int>(size));
    }
    return Wrap(std::move(image));
}

std::shared_ptr<Bitmap> Bitmap::FromPixels(int width, int height, const std::uint32_t* argb) {
    if (width <= 0 || height <= 0 || argb == nullptr) {
        return Wrap(QImage());
    }
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        // The offset is widened before the multiplication, so on a 64-bit build y * width cannot
        // overflow an int.
        std::copy_n(argb + static_cast<std::ptrdiff_t>(y) * width, width, row);
    }
    return Wrap(std::move(image));
}

std::shared_ptr<Bitmap> Bitmap::FitWithin(const std::shared_ptr<Bitmap>& image, int width,
                                          int height) {
    // A null pointer comes back as null. A 400 x 200 image asked to fit 100 x 100 becomes 100 x
    // 50.
    if (!image || image->IsNull() || width <= 0 || height <= 0 ||
        (image->Width() <= width && image->Height() <= height)) {
        return image;
    }
    return Wrap(
        image->data_->Image.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

int Bitmap::Width() const {
    return data_->Image.width();
}

int Bitmap::Height() const {
    return data_->Image.height();
}

bool Bitmap::IsNull() const {
    return data_->Image.isNull();
}

std::uint32_t Bitmap::Pixel(int x, int y) const {
    // QImage::pixel has no defined result outside the image. A null image has no valid position,
    // so it reads as 0 everywhere.
    if (!data_->Image.valid(x, y)) {
        return 0;
    }
    return data_->Image.pixel(x, y);
}

QImage ImageOf(const std::shared_ptr<Bitmap>& bitmap) {
    // The QImage returned shares its pixels with the bitmap until the caller writes to it, when Qt
    // detaches a copy.
    return bitmap ? bitmap->GetData()->Image : QImage();
}

}  // namespace Engine::Graphics::Render
