/*
 * Opens a picture, learns its size and orientation, and decodes it at a requested size. The
 * constructor picks one of two ways: JPEG data goes to jpeg_, everything else to the reader in
 * other_, and Decode follows that choice. Callers speak in shown sizes, as the picture looks once
 * upright, while the decoders take stored sizes, so the sides are swapped in between when turned_
 * is set. Failures leave through Fail, which adds the path to the message.
 */
#include "engine/graphics/imaging/image_source.h"

#include <cerrno>

#include "core/exceptions.h"
#include "core/text.h"
#include "engine/graphics/imaging/area_resampler.h"
#include "engine/graphics/imaging/image_processor.h"
#include "engine/graphics/imaging/orientation.h"

namespace Engine::Graphics::Imaging {

namespace {

const std::string kDamaged = "The image data is incomplete or damaged.";
// The decode limit when no other formats are registered (that of Qt's readers by default).
constexpr std::uint64_t kDefaultDecodeLimit = std::uint64_t{128} << 20;

std::string StatusText(std::int32_t status) {
    return core::wide_to_utf8(ImageProcessor::GetStatusText(status));
}

std::string OpenFailure(int error) {
    if (error == ENOENT) {
        return StatusText(ImageProcessor::FileNotFound);
    }
    return core::system_error_text(static_cast<std::uint32_t>(error));
}

// True when a full-size picture of that size (four bytes a pixel) is above the decode limit.
bool BeyondDecodeLimit(ImageSize stored) {
    const OtherFormats* formats = GetOtherFormats();
    const std::uint64_t limit = formats != nullptr ? formats->DecodeLimit() : kDefaultDecodeLimit;
    constexpr std::uint64_t kBytesPerPixel = 4;
    // A limit of 0 means no limit. Under the default of 134217728 bytes, a picture of 8000 x 6000
    // needs 192000000 and is beyond it.
    return limit != 0 && std::uint64_t{stored.width} * stored.height * kBytesPerPixel > limit;
}

bool Within(ImageSize size, ImageSize bounds) {
    return size.width <= bounds.width && size.height <= bounds.height;
}

ImageSize Swapped(ImageSize size) {
    return {size.height, size.width};
}

}  // namespace

// An object that was constructed has a readable header and a size within pixel_limit, so the other
// methods do not check these again.
ImageSource::ImageSource(const std::wstring& path, std::uint64_t pixel_limit)
    : path_(path), file_(core::to_path(path)) {
    if (file_.error() != 0) {
        Fail(OpenFailure(file_.error()));
    }
    if (JpegDecoder::Recognizes(file_)) {
        jpeg_ = std::make_unique<JpegDecoder>(file_);
        if (!jpeg_->valid()) {
            Fail(kDamaged);
        }
        stored_ = jpeg_->stored();
        turned_ = TurnsSides(jpeg_->orientation());
    } else {
        OpenOtherFormat();
    }
    // The limit is tested before Decode can be called, so an oversized picture costs no pixel
    // memory in this class.
    if (ExceedsPixelLimit(stored_, pixel_limit)) {
        Fail("its size of " + std::to_string(stored_.width) + " x " +
             std::to_string(stored_.height) + " pixels is above the limit of " +
             std::to_string(pixel_limit) + " pixels.");
    }
    shown_ = turned_ ? Swapped(stored_) : stored_;
}

void ImageSource::OpenOtherFormat() {
    const OtherFormats* formats = GetOtherFormats();
    if (formats == nullptr) {
        Fail(StatusText(ImageProcessor::UnknownImageFormat));
    }
    other_ = formats->Open(file_);
    // Fail always throws, so the failing cases do not run on into the next.
    switch (other_->ReadHeader(stored_, turned_)) {
        case FormatReader::Header::Read:
            return;
        case FormatReader::Header::UnknownFormat:
            Fail(StatusText(ImageProcessor::UnknownImageFormat));
        case FormatReader::Header::Damaged:
            Fail(kDamaged);
    }
}

Bitmap ImageSource::Decode(ImageSize shown_size) {
    // For a photo stored as 4000 x 3000 and shown turned, a request for 300 x 400 becomes 400 x
    // 300 here, which fits the stored size and can be decoded reduced.
    const ImageSize stored_size = turned_ ? Swapped(shown_size) : shown_size;
    const bool shrink = Within(stored_size, stored_);
    Bitmap decoded = DecodeStored(stored_size, shrink);
    // The decoder may return another size than asked for, or the full size when enlarging; only an
    // exact match is returned unscaled.
    if (decoded.width == shown_size.width && decoded.height == shown_size.height) {
        return decoded;
    }
    const OtherFormats* formats = GetOtherFormats();
    // Area averaging does the shrinking. Enlarging goes to the registered formats when there are
    // any, and otherwise to ScaleBitmap, which repeats pixels.
    if (Within(shown_size, {decoded.width, decoded.height}) || formats == nullptr) {
        return ScaleBitmap(decoded, shown_size);
    }
    return formats->Enlarge(decoded, shown_size);
}

// Lines pass straight from decoder to sink, so a picture that needs turning or enlarging cannot be
// streamed: orientation must be 1 and the size within the stored one.
bool ImageSource::CanStream(ImageSize shown_size) const {
    return jpeg_ && jpeg_->orientation() == 1 && Within(shown_size, stored_);
}

void ImageSource::Stream(ImageSize shown_size, LineSink& sink) {
    if (!CanStream(shown_size) || !jpeg_->Decode(shown_size, sink)) {
        Fail(kDamaged);
    }
}

Bitmap ImageSource::DecodeStored(ImageSize stored_size, bool shrink) {
    Bitmap decoded;
    if (jpeg_) {
        // Only a full-size decode is held to the limit; a reduced one is let through even when the
        // stored picture is beyond it.
        if (!shrink && BeyondDecodeLimit(stored_)) {
            Fail(StatusText(ImageProcessor::OutOfMemory));
        }
        if (!jpeg_->Decode(shrink ? stored_size : stored_, decoded)) {
            Fail(kDamaged);
        }
        // The JPEG decoder delivers the stored orientation, so the turn happens here, after any
        // reduction, when there are fewer pixels to move. The other reader's bitmap is returned as
        // it comes.
        return Orient(std::move(decoded), jpeg_->orientation());
    }
    if (!other_->Decode(stored_size, shrink, decoded)) {
        // The reader gives no reason for a failure, so the size decides the message: beyond the
        // limit it is reported as out of memory, otherwise as damage.
        Fail(BeyondDecodeLimit(stored_) ? StatusText(ImageProcessor::OutOfMemory) : kDamaged);
    }
    return decoded;
}

void ImageSource::Fail(const std::string& reason) const {
    throw core::invalid_operation_exception("Cannot load the image '" + core::wide_to_utf8(path_) +
                                            "': " + reason);
}

}  // namespace Engine::Graphics::Imaging
