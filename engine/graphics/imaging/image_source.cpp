#include "engine/graphics/imaging/image_source.h"

#include <algorithm>
#include <cerrno>

#include "core/exceptions.h"
#include "core/text.h"
#include "engine/graphics/imaging/image_processor.h"
#include "engine/graphics/imaging/jpeg_structure.h"

namespace Engine::Graphics::Imaging {

namespace {

const std::string kDamaged = "The image data is incomplete or damaged.";

std::string OpenFailure(int error) {
    if (error == ENOENT) {
        return core::wide_to_utf8(ImageProcessor::GetStatusText(ImageProcessor::FileNotFound));
    }
    return core::system_error_text(static_cast<std::uint32_t>(error));
}

// A full-size decode that the decoder's own memory limit refuses is reported as such.
std::string DecodeFailure(ImageSize stored) {
    constexpr std::uint64_t kBytesPerPixel = 4;
    const std::uint64_t limit = std::uint64_t(std::max(QImageReader::allocationLimit(), 0)) << 20;
    if (limit != 0 && std::uint64_t{stored.width} * stored.height * kBytesPerPixel > limit) {
        return core::wide_to_utf8(ImageProcessor::GetStatusText(ImageProcessor::OutOfMemory));
    }
    return kDamaged;
}

}  // namespace

ImageSource::ImageSource(const std::wstring& path, std::uint64_t pixel_limit)
    : path_(path), file_(core::to_path(path)) {
    if (file_.error() != 0) {
        Fail(OpenFailure(file_.error()));
    }
    // The bytes stay in the mapping; the buffer reads them in place.
    bytes_ = QByteArray::fromRawData(reinterpret_cast<const char*>(file_.data()),
                                     static_cast<qsizetype>(file_.size()));
    buffer_.setData(bytes_);
    buffer_.open(QIODevice::ReadOnly);
    reader_.setDevice(&buffer_);
    reader_.setAutoTransform(true);
    jpeg_ = IsJpeg(file_.data(), file_.size());
    if (jpeg_) {
        reader_.setFormat("jpeg");
    }
    const QSize stored = reader_.size();
    if (!stored.isValid() || stored.isEmpty()) {
        if (!jpeg_ && reader_.format().isEmpty()) {
            Fail(core::wide_to_utf8(
                ImageProcessor::GetStatusText(ImageProcessor::UnknownImageFormat)));
        }
        Fail(kDamaged);
    }
    const ImageSize size{static_cast<std::uint32_t>(stored.width()),
                         static_cast<std::uint32_t>(stored.height())};
    if (ExceedsPixelLimit(size, pixel_limit)) {
        Fail("its size of " + std::to_string(size.width) + " x " + std::to_string(size.height) +
             " pixels is above the limit of " + std::to_string(pixel_limit) + " pixels.");
    }
    if (jpeg_ && !IsCompleteJpeg(file_.data(), file_.size())) {
        Fail(kDamaged);
    }
    stored_ = size;
    turned_ = (reader_.transformation() & QImageIOHandler::TransformationRotate90) != 0;
    shown_ = turned_ ? ImageSize{size.height, size.width} : size;
}

QImage ImageSource::Decode(ImageSize shown_size) {
    const ImageSize stored_size =
        turned_ ? ImageSize{shown_size.height, shown_size.width} : shown_size;
    const bool shrinks = stored_size.width <= stored_.width && stored_size.height <= stored_.height;
    if (shrinks) {
        reader_.setScaledSize(
            QSize(static_cast<int>(stored_size.width), static_cast<int>(stored_size.height)));
    }
    QImage image = reader_.read();
    if (image.isNull()) {
        Fail(shrinks && jpeg_ ? kDamaged : DecodeFailure(stored_));
    }
    const QSize wanted(static_cast<int>(shown_size.width), static_cast<int>(shown_size.height));
    if (image.size() != wanted) {
        const int dpm_x = image.dotsPerMeterX();
        const int dpm_y = image.dotsPerMeterY();
        image = image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        image.setDotsPerMeterX(dpm_x);
        image.setDotsPerMeterY(dpm_y);
    }
    return image;
}

void ImageSource::Fail(const std::string& reason) const {
    throw core::invalid_operation_exception("Cannot load the image '" + core::wide_to_utf8(path_) +
                                            "': " + reason);
}

}  // namespace Engine::Graphics::Imaging
