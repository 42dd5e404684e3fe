/*
 * Turns rows of RGB into one greyscale image holding full-size luma with half-size Cb and Cr pairs
 * below it. PlaneWriter takes the rows top down: Row writes luma at once and keeps each even row
 * until the odd one arrives, when ChromaRow averages the two. Finish hands the image over after
 * the last row. ToPlanes feeds a whole picture through the same writer.
 */
#include "engine/graphics/qt/plane_image.h"

#include <algorithm>
#include <cstring>

namespace Engine::Graphics::Render {

namespace {

// Full-range coefficients in 16.16 fixed point; each row sums to 0 (chroma) or 1 (luma), so a
// grey stays exactly grey.
constexpr std::int32_t kOne = 1 << 16;
// Added before a shift by 16, this rounds to the nearest value instead of down.
constexpr std::int32_t kHalf = kOne / 2;

std::uint8_t Clamp8(std::int64_t value) {
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 0, 255));
}

// The rounded mean of n samples summed in fixed point, centred on 128.
std::uint8_t CentredMean(std::int64_t sum, std::int64_t n) {
    // The n << 23 is 128 in fixed point for n samples, and it keeps the dividend positive. Four
    // pure blue pixels come to exactly 256, which is why the result is clamped.
    return Clamp8((sum + (n << 23) + n * kHalf) / (n * kOne));
}

}  // namespace

QSize PlaneImageSize(QSize picture) {
    return {picture.width(), picture.height() + (picture.height() + 1) / 2};
}

QSize PlanePictureSize(QSize planes) {
    // Exact for odd heights too: 5 rows become 5 + 3 = 8, and 8 * 2 / 3 gives 5 again.
    return {planes.width(), planes.height() * 2 / 3};
}

PlaneWriter::PlaneWriter(QSize picture) : width_(picture.width()), height_(picture.height()) {
    // A width of 1 would have no chroma sample, so planes_ stays null and Row ignores its input.
    if (width_ >= 2 && height_ >= 1) {
        planes_ = QImage(PlaneImageSize(picture), QImage::Format_Grayscale8);
    }
}

void PlaneWriter::Row(const std::uint8_t* rgb) {
    if (planes_.isNull() || rows_ >= height_) {
        return;
    }
    std::uint8_t* luma = planes_.scanLine(rows_);
    for (int x = 0; x < width_; ++x) {
        const std::uint8_t* p = rgb + 3 * x;
        luma[x] = Clamp8((19595 * p[0] + 38470 * p[1] + 7471 * p[2] + kHalf) >> 16);
    }
    if (rows_ % 2 == 0) {
        // Copied because the caller may reuse its buffer for the next row, as ToPlanes does.
        pending_.assign(rgb, rgb + 3 * static_cast<std::size_t>(width_));
        // An odd height leaves the last row without a partner, so its chroma comes from that row
        // alone.
        if (rows_ + 1 == height_) {
            ChromaRow(nullptr);
        }
    } else {
        ChromaRow(rgb);
    }
    ++rows_;
}

void PlaneWriter::ChromaRow(const std::uint8_t* second) {
    const int chromaWidth = width_ / 2;
    // Rows 4 and 5 share chroma row 2; rows_ must not be advanced until this has run.
    std::uint8_t* out = planes_.scanLine(height_ + rows_ / 2);
    for (int i = 0; i < chromaWidth; ++i) {
        // Each sample is the mean colour of its block; the last one takes an odd last column too.
        const int x0 = 2 * i;
        // A width of 5 gives two samples, covering columns 0 to 1 and 2 to 4.
        const int x1 = i == chromaWidth - 1 ? width_ : x0 + 2;
        std::int64_t u = 0;
        std::int64_t v = 0;
        std::int64_t n = 0;
        const std::uint8_t* rows[] = {pending_.data(), second};
        for (const std::uint8_t* row : rows) {
            if (row == nullptr) {
                continue;
            }
            for (int x = x0; x < x1; ++x) {
                const std::uint8_t* p = row + 3 * x;
                u += -11059 * p[0] - 21709 * p[1] + 32768 * p[2];
                v += 32768 * p[0] - 27439 * p[1] - 5329 * p[2];
                ++n;
            }
        }
        out[2 * i] = CentredMean(u, n);
        out[2 * i + 1] = CentredMean(v, n);
    }
}

QImage PlaneWriter::Finish() {
    // Too few rows give a null image but leave the writer as it was, so more rows can follow.
    if (rows_ < height_) {
        return {};
    }
    pending_ = {};
    return std::move(planes_);
}

QImage ToPlanes(const QImage& picture) {
    if (picture.isNull()) {
        return {};
    }
    QImage rgb = picture;
    // Both formats store a pixel as a QRgb; alpha is ignored. Converting changes this copy, not
    // the caller's picture.
    if (rgb.format() != QImage::Format_RGB32 && rgb.format() != QImage::Format_ARGB32) {
        rgb.convertTo(QImage::Format_RGB32);
    }
    PlaneWriter writer(rgb.size());
    std::vector<std::uint8_t> row(3 * static_cast<std::size_t>(rgb.width()));
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            row[3 * x] = static_cast<std::uint8_t>(qRed(in[x]));
            row[3 * x + 1] = static_cast<std::uint8_t>(qGreen(in[x]));
            row[3 * x + 2] = static_cast<std::uint8_t>(qBlue(in[x]));
        }
        writer.Row(row.data());
    }
    return writer.Finish();
}

}  // namespace Engine::Graphics::Render
