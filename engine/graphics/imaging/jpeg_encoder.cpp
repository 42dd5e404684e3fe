#include "engine/graphics/imaging/jpeg_encoder.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <cmath>

#include "engine/graphics/imaging/jpeg_failure.h"

namespace Engine::Graphics::Imaging {

namespace {

constexpr unsigned kDotsPerInch = 1;

UINT16 Density(double dpi) {
    return static_cast<UINT16>(std::clamp(std::lround(dpi), 1L, 65535L));
}

}  // namespace

// The output goes to a buffer larger than the raw pixels, so that the library never has to grow
// it (growing swaps in a buffer of the library's own, which a failure would strand).
struct JpegEncoder::State {
    jpeg_compress_struct info{};
    JpegFailure failure;
    EncodedJpeg output;
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
};

JpegEncoder::JpegEncoder(ImageSize size, int quality, double dpi_x, double dpi_y)
    : state_(std::make_unique<State>()) {
    state_->info.err = state_->failure.Install();
    jpeg_create_compress(&state_->info);
    failed_ = !Start(size, quality, dpi_x, dpi_y);
}

JpegEncoder::~JpegEncoder() {
    jpeg_destroy_compress(&state_->info);
}

// Every object that the libjpeg calls below may jump past lives in state_.
bool JpegEncoder::Start(ImageSize size, int quality, double dpi_x, double dpi_y) {
    State& state = *state_;
    const std::size_t room = std::size_t{size.width} * size.height * 3 + 65536;
    state.output.bytes.reset(static_cast<unsigned char*>(std::malloc(room)));
    if (!state.output.bytes) {
        return false;
    }
    state.bytes = state.output.bytes.get();
    state.size = room;
    jpeg_compress_struct& info = state.info;
    if (setjmp(state.failure.jump) != 0) {
        return false;
    }
    jpeg_mem_dest(&info, &state.bytes, &state.size);
    info.image_width = size.width;
    info.image_height = size.height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.density_unit = kDotsPerInch;
    info.X_density = Density(dpi_x);
    info.Y_density = Density(dpi_y);
    jpeg_start_compress(&info, TRUE);
    return true;
}

void JpegEncoder::Line(const std::uint8_t* rgb) {
    if (failed_) {
        return;
    }
    if (setjmp(state_->failure.jump) != 0) {
        failed_ = true;
        return;
    }
    // libjpeg takes non-const rows but only reads them.
    JSAMPROW row = const_cast<std::uint8_t*>(rgb);
    jpeg_write_scanlines(&state_->info, &row, 1);
}

EncodedJpeg JpegEncoder::Finish() {
    State& state = *state_;
    if (failed_ || state.info.next_scanline != state.info.image_height) {
        return {};
    }
    if (setjmp(state.failure.jump) != 0) {
        failed_ = true;
        return {};
    }
    jpeg_finish_compress(&state.info);
    if (state.bytes != state.output.bytes.get()) {
        state.output.bytes.reset(state.bytes);
    }
    state.output.size = state.size;
    return std::move(state.output);
}

EncodedJpeg EncodeJpeg(const Bitmap& bitmap, int quality) {
    JpegEncoder encoder({bitmap.width, bitmap.height}, quality, bitmap.dpi_x, bitmap.dpi_y);
    const std::size_t stride = std::size_t{bitmap.width} * 3;
    for (std::size_t y = 0; y < bitmap.height; ++y) {
        encoder.Line(bitmap.pixels.data() + y * stride);
    }
    return encoder.Finish();
}

}  // namespace Engine::Graphics::Imaging
