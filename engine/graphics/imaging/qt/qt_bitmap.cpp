/*
 * Copies a QImage into a tightly packed RGB bitmap, and wraps such a bitmap as a QImage over the
 * same memory. Resolution is converted between Qt's dots per metre and the bitmap's dots per inch.
 */
#include "engine/graphics/imaging/qt/qt_bitmap.h"

#include <cmath>
#include <cstring>

namespace Engine::Graphics::Imaging {

namespace {

constexpr double kInchesPerMeter = 0.0254;

// Opaque colour in three bytes a pixel; transparent parts are laid over black.
QImage OpaqueRgb(const QImage& image) {
    if (image.format() == QImage::Format_RGB888) {
        return image;
    }
    if (image.hasAlphaChannel()) {
        // Premultiplied colour is already scaled by its alpha, which equals laying it over black;
        // relabelling it as RGB32 then drops the alpha without undoing that. White at alpha 128
        // becomes grey 128.
        QImage premultiplied = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        premultiplied.reinterpretAsFormat(QImage::Format_RGB32);
        return premultiplied.convertToFormat(QImage::Format_RGB888);
    }
    return image.convertToFormat(QImage::Format_RGB888);
}

}  // namespace

Bitmap BitmapFromImage(const QImage& image) {
    const QImage rgb = OpaqueRgb(image);
    Bitmap bitmap;
    bitmap.width = static_cast<std::uint32_t>(rgb.width());
    bitmap.height = static_cast<std::uint32_t>(rgb.height());
    const std::size_t stride = std::size_t{bitmap.width} * 3;
    bitmap.pixels.resize(stride * bitmap.height);
    // Copied row by row because Qt may pad its lines to four bytes: five pixels take 15 bytes here
    // but 16 there.
    for (int y = 0; y < rgb.height(); ++y) {
        std::memcpy(bitmap.pixels.data() + static_cast<std::size_t>(y) * stride,
                    rgb.constScanLine(y), stride);
    }
    bitmap.dpi_x = image.dotsPerMeterX() * kInchesPerMeter;
    bitmap.dpi_y = image.dotsPerMeterY() * kInchesPerMeter;
    return bitmap;
}

QImage ImageView(const Bitmap& bitmap) {
    // The stride is given because Qt would otherwise assume lines aligned to four bytes.
    QImage view(bitmap.pixels.data(), static_cast<int>(bitmap.width),
                static_cast<int>(bitmap.height), static_cast<qsizetype>(bitmap.width) * 3,
                QImage::Format_RGB888);
    // Qt holds whole numbers, so 300 dpi becomes 11811 and reads back as 299.9994.
    view.setDotsPerMeterX(static_cast<int>(std::lround(bitmap.dpi_x / kInchesPerMeter)));
    view.setDotsPerMeterY(static_cast<int>(std::lround(bitmap.dpi_y / kInchesPerMeter)));
    return view;
}

}  // namespace Engine::Graphics::Imaging
