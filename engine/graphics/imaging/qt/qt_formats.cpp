// The formats beyond JPEG through Qt's image readers and writers, registered with the image
// processor while the program starts. Linking lumivale_imaging pulls this file in (the link
// option in this folder's CMakeLists.txt names its anchor).
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>

#include "engine/graphics/imaging/image_processor.h"
#include "engine/graphics/imaging/other_formats.h"
#include "engine/graphics/imaging/qt/qt_bitmap.h"

namespace Engine::Graphics::Imaging {

namespace {

// One source read by Qt through the open descriptor, which stays the caller's.
class QtReader final : public FormatReader {
public:
    explicit QtReader(const SourceFile& file) {
        file_.open(file.fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle);
        reader_.setDevice(&file_);
        reader_.setAutoTransform(true);
    }

    Header ReadHeader(ImageSize& stored, bool& turned) override {
        const QSize size = reader_.size();
        if (!size.isValid() || size.isEmpty()) {
            return reader_.format().isEmpty() ? Header::UnknownFormat : Header::Damaged;
        }
        stored = {static_cast<std::uint32_t>(size.width()),
                  static_cast<std::uint32_t>(size.height())};
        turned = (reader_.transformation() & QImageIOHandler::TransformationRotate90) != 0;
        return Header::Read;
    }

    bool Decode(ImageSize stored_size, bool shrink, Bitmap& shown) override {
        if (shrink) {
            reader_.setScaledSize(
                QSize(static_cast<int>(stored_size.width), static_cast<int>(stored_size.height)));
        }
        const QImage image = reader_.read();
        if (image.isNull()) {
            return false;
        }
        shown = BitmapFromImage(image);
        return true;
    }

private:
    QFile file_;
    QImageReader reader_;
};

std::int32_t WriterStatus(QImageWriter::ImageWriterError error) {
    switch (error) {
        case QImageWriter::UnsupportedFormatError:
            return ImageProcessor::UnknownImageFormat;
        case QImageWriter::InvalidImageError:
            return ImageProcessor::InvalidParameter;
        default:
            return ImageProcessor::GenericError;
    }
}

class QtFormats final : public OtherFormats {
public:
    std::unique_ptr<FormatReader> Open(const SourceFile& file) const override {
        return std::make_unique<QtReader>(file);
    }

    int EncoderIndex(const std::string& mime_type, std::string& format) const override {
        const QByteArray mime = QByteArray::fromStdString(mime_type);
        const qsizetype index = QImageWriter::supportedMimeTypes().indexOf(mime);
        if (index < 0) {
            return -1;
        }
        const QList<QByteArray> formats = QImageWriter::imageFormatsForMimeType(mime);
        if (formats.isEmpty()) {
            return -1;
        }
        format = formats.front().toStdString();
        return static_cast<int>(index);
    }

    std::int32_t Encode(const Bitmap& bitmap, const std::string& format, int quality,
                        std::string& bytes) const override {
        QByteArray encoded;
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, QByteArray::fromStdString(format));
        if (quality >= 0) {
            writer.setQuality(quality);
        }
        if (!writer.write(ImageView(bitmap))) {
            return WriterStatus(writer.error());
        }
        bytes = encoded.toStdString();
        return ImageProcessor::Ok;
    }

    Bitmap Enlarge(const Bitmap& bitmap, ImageSize size) const override {
        return BitmapFromImage(
            ImageView(bitmap).scaled(static_cast<int>(size.width), static_cast<int>(size.height),
                                     Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }

    std::uint64_t DecodeLimit() const override {
        return std::uint64_t(std::max(QImageReader::allocationLimit(), 0)) << 20;
    }
};

const QtFormats kQtFormats;

// Qt's image format plugins are made here, on the thread that starts the program: a plugin is a
// Qt object of the thread that first asks for it, and a job or decoding thread that made it would
// end before the program does, leaving the plugins to end at exit with their thread's record
// gone (the heap was found damaged at exit).
struct Registration {
    Registration() {
        QImageReader::supportedImageFormats();
        RegisterOtherFormats(&kQtFormats);
    }
};

const Registration kRegistration;

}  // namespace

}  // namespace Engine::Graphics::Imaging

// The symbol that the link option names, so that this file is always part of the program.
extern "C" {
extern const int lumivale_imaging_qt_formats;
const int lumivale_imaging_qt_formats = 1;
}
