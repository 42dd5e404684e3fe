/*
 * Averages source rows into output lines in two passes: AddRow first sums a row across into
 * across_, then spreads that sum down over the output lines it overlaps through AddShare.
 * FinishLine rounds a completed line, hands it to the sink and clears the sums for the next one.
 * The constructor works out the horizontal weights once, because they are the same for every row.
 * Rows must come from the top and without gaps, since the vertical position is only counted in
 * source_row_ and line_.
 */
#include "engine/graphics/imaging/area_resampler.h"

#include <algorithm>
#include <cstring>

namespace Engine::Graphics::Imaging {

// A line that would run past the end of the pixels is dropped, so the bitmap must be sized before
// the first call.
void BitmapSink::Line(const std::uint8_t* rgb) {
    const std::size_t stride = std::size_t{bitmap_.width} * 3;
    if (filled_ + stride <= bitmap_.pixels.size()) {
        std::memcpy(bitmap_.pixels.data() + filled_, rgb, stride);
        filled_ += stride;
    }
}

// Lengths are counted in units where a source pixel is to-side long and an output pixel
// from-side long, so both sides span from * to units and every overlap is a whole number.
AreaResampler::AreaResampler(ImageSize from, ImageSize to, LineSink& sink)
    : from_(from),
      to_(to),
      sink_(sink),
      line_pixels_(std::size_t{to.width} * 3),
      across_(line_pixels_.size()),
      sums_(across_.size()),
      norm_(1.0 / (static_cast<double>(from.width) * from.height)) {
    first_.reserve(to.width);
    weights_end_.reserve(to.width);
    // Scaling 3 columns to 2, output column 0 spans units 0 to 3 and takes weights 2 and 1 from
    // source columns 0 and 1; column 1 spans 3 to 6 and takes 1 and 2 from columns 1 and 2. The
    // weights of each output column add up to from.width.
    for (std::uint64_t x = 0; x < to.width; ++x) {
        const std::uint64_t begin = x * from.width;
        const std::uint64_t end = begin + from.width;
        std::uint64_t source = begin / to.width;
        first_.push_back(static_cast<std::uint32_t>(source));
        for (; source * to.width < end; ++source) {
            const std::uint64_t overlap =
                std::min(end, (source + 1) * to.width) - std::max(begin, source * to.width);
            weights_.push_back(static_cast<std::uint32_t>(overlap));
        }
        weights_end_.push_back(static_cast<std::uint32_t>(weights_.size()));
    }
}

void AreaResampler::AddRow(const std::uint8_t* row) {
    if (line_ >= to_.height) {
        return;
    }
    // Across: each output column's weighted sum, at most 255 * from.width.
    const std::uint32_t* weight = weights_.data();
    // The weight pointer is not reset per column: weights_ holds the columns one after another, so
    // each column starts where the last one ended.
    const std::uint32_t* weights_end = weights_.data();
    std::uint32_t* across = across_.data();
    for (std::uint32_t x = 0; x < to_.width; ++x, across += 3) {
        const std::uint8_t* pixel = row + std::size_t{first_[x]} * 3;
        std::uint32_t red = 0;
        std::uint32_t green = 0;
        std::uint32_t blue = 0;
        for (weights_end = weights_.data() + weights_end_[x]; weight < weights_end;
             ++weight, pixel += 3) {
            red += *weight * pixel[0];
            green += *weight * pixel[1];
            blue += *weight * pixel[2];
        }
        across[0] = red;
        across[1] = green;
        across[2] = blue;
    }
    // Down: this source row's share of every output line it overlaps.
    const std::uint64_t top = std::uint64_t{source_row_} * to_.height;
    const std::uint64_t bottom = top + to_.height;
    std::uint64_t from = top;
    while (line_ < to_.height) {
        const std::uint64_t line_end = std::uint64_t{line_ + 1} * from_.height;
        AddShare(std::min(bottom, line_end) - from);
        // The line reaches below this row, so it stays open and the next row adds to it.
        if (line_end > bottom) {
            break;
        }
        FinishLine();
        from = line_end;
        if (line_end == bottom) {
            break;
        }
    }
    ++source_row_;
}

void AreaResampler::AddShare(std::uint64_t share) {
    const std::size_t count = sums_.size();
    std::uint64_t* sums = sums_.data();
    const std::uint32_t* across = across_.data();
    for (std::size_t k = 0; k < count; ++k) {
        sums[k] += share * across[k];
    }
}

void AreaResampler::FinishLine() {
    std::uint8_t* out = line_pixels_.data();
    for (std::size_t k = 0; k < sums_.size(); ++k) {
        // The weights of a whole line total from.width * from.height, which norm_ divides out;
        // adding 0.5 before the cast rounds to nearest.
        out[k] = static_cast<std::uint8_t>(static_cast<double>(sums_[k]) * norm_ + 0.5);
        sums_[k] = 0;
    }
    sink_.Line(out);
    ++line_;
}

Bitmap ScaleBitmap(const Bitmap& bitmap, ImageSize size) {
    Bitmap scaled;
    scaled.width = size.width;
    scaled.height = size.height;
    scaled.dpi_x = bitmap.dpi_x;
    scaled.dpi_y = bitmap.dpi_y;
    scaled.pixels.resize(std::size_t{size.width} * size.height * 3);
    BitmapSink sink(scaled);
    AreaResampler resampler({bitmap.width, bitmap.height}, size, sink);
    const std::size_t stride = std::size_t{bitmap.width} * 3;
    for (std::size_t y = 0; y < bitmap.height; ++y) {
        resampler.AddRow(bitmap.pixels.data() + y * stride);
    }
    return scaled;
}

}  // namespace Engine::Graphics::Imaging
