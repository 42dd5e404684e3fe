/*
 * Turns one source file into one or more scaled files. The encoders are chosen first, then
 * ImageSource opens the picture, FitSize gives each target its size, and the largest of these
 * decides how much is decoded. From there the work either streams from decoder to encoders or goes
 * through one decoded bitmap that is scaled per target. SaveImage skips the source side and only
 * checks and encodes a bitmap it is given.
 */
#include "engine/graphics/imaging/image_processor.h"

#include <algorithm>

#include "core/exceptions.h"
#include "core/text.h"
#include "engine/graphics/imaging/area_resampler.h"
#include "engine/graphics/imaging/image_source.h"
#include "engine/graphics/imaging/image_target.h"
#include "engine/graphics/imaging/other_formats.h"
#include "engine/graphics/imaging/streamed_targets.h"

namespace Engine::Graphics::Imaging {

namespace {

// Widened to 64 bits before multiplying, as the product of two 32-bit sides can overflow 32 bits.
std::uint64_t Area(ImageSize size) {
    return std::uint64_t{size.width} * size.height;
}

[[noreturn]] void FailBitmap(const std::wstring& target) {
    throw core::invalid_operation_exception(
        "Cannot save the image '" + core::wide_to_utf8(target) + "': " +
        core::wide_to_utf8(ImageProcessor::GetStatusText(ImageProcessor::InvalidParameter)));
}

}  // namespace

void ImageProcessor::ResizeAndSave(const std::wstring& source, const std::wstring& target,
                                   std::uint32_t max_width, std::uint32_t max_height,
                                   std::uint32_t flags) {
    ResizeAndSave(source, {ResizeTarget{target, max_width, max_height, flags}});
}

void ImageProcessor::ResizeAndSave(const std::wstring& source,
                                   const std::vector<ResizeTarget>& targets) {
    // Every target's encoder is known before the source is read, so a bad name costs nothing.
    std::vector<TargetEncoder> encoders;
    encoders.reserve(targets.size());
    for (const ResizeTarget& target : targets) {
        encoders.push_back(EncoderForTarget(target.path));
    }
    // The search for the largest size below is dereferenced, so an empty list must leave here.
    if (targets.empty()) {
        return;
    }
    ImageSource image_source(source, MaxSourcePixels);
    std::vector<ImageSize> sizes;
    sizes.reserve(targets.size());
    for (const ResizeTarget& target : targets) {
        sizes.push_back(
            FitSize(image_source.ShownSize(), target.max_width, target.max_height, target.flags));
    }
    // One decode at the largest size; the smaller targets are scaled down from it.
    const auto largest = std::max_element(
        sizes.begin(), sizes.end(), [](ImageSize a, ImageSize b) { return Area(a) < Area(b); });
    const auto largest_index = static_cast<std::size_t>(largest - sizes.begin());
    // Streaming needs a largest target encoded by libjpeg, a source that can deliver its lines
    // directly at that size, and no target wider or higher than the largest. If one of these
    // fails, the picture is decoded into memory instead.
    if (encoders[largest_index].libjpeg && image_source.CanStream(*largest) &&
        std::all_of(sizes.begin(), sizes.end(), [&](ImageSize size) {
            return size.width <= largest->width && size.height <= largest->height;
        })) {
        StreamTargets(image_source, targets, encoders, sizes, largest_index);
        return;
    }
    const Bitmap decoded = image_source.Decode(*largest);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // A target of exactly the decoded size is encoded without resampling; the others are each
        // scaled from the same bitmap, not from one another, so rounding does not build up.
        if (sizes[i] == ImageSize{decoded.width, decoded.height}) {
            EncodeAndWrite(decoded, targets[i].path, encoders[i]);
        } else {
            EncodeAndWrite(ScaleBitmap(decoded, sizes[i]), targets[i].path, encoders[i]);
        }
    }
}

void ImageProcessor::CheckPicture(const std::wstring& source) {
    ImageSource image_source(source, MaxSourcePixels);
    const ImageSize shown = image_source.ShownSize();
    // The bitmap is thrown away; only the exception of a failed decode matters. The division can
    // give 0 for a small side, so 800 x 6 is decoded at 100 x 1.
    image_source.Decode({std::max<std::uint32_t>(shown.width / 8, 1),
                         std::max<std::uint32_t>(shown.height / 8, 1)});
}

void ImageProcessor::SaveImage(const Bitmap& bitmap, const std::wstring& target) {
    const TargetEncoder encoder = EncoderForTarget(target);
    // The row length is 64 bits wide, and the sides are limited before it is multiplied by the
    // height, so the expected byte count cannot overflow. A buffer of another length is refused,
    // as its rows would not match the width.
    const std::uint64_t row = std::uint64_t{bitmap.width} * 3;
    if (bitmap.width == 0 || bitmap.height == 0 || bitmap.width > 0x7FFFFFFF ||
        bitmap.height > 0x7FFFFFFF || bitmap.pixels.size() != row * bitmap.height) {
        FailBitmap(target);
    }
    EncodeAndWrite(bitmap, target, encoder);
}

// With no other formats registered the answer is -1 and format is left untouched.
int ImageProcessor::GetEncoderClsid(const std::wstring& mime_type, std::string& format) {
    const OtherFormats* formats = GetOtherFormats();
    return formats == nullptr ? -1 : formats->EncoderIndex(core::wide_to_utf8(mime_type), format);
}

std::wstring ImageProcessor::GetStatusText(std::int32_t status) {
    // The texts of the known numbers are core's; every other number has its own text here.
    constexpr std::int32_t kLastKnown = 20;
    if (status < 0 || status > kLastKnown) {
        return L"Unrecognized Error.";
    }
    return core::utf8_to_wide(core::gdiplus_status_text(status));
}

}  // namespace Engine::Graphics::Imaging
