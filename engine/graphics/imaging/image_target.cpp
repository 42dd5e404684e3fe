#include "engine/graphics/imaging/image_target.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>
#include <array>
#include <cerrno>

#include "core/exceptions.h"
#include "core/text.h"
#include "engine/graphics/imaging/atomic_file.h"
#include "engine/graphics/imaging/image_processor.h"

namespace Engine::Graphics::Imaging {

namespace {

struct ExtensionEncoder {
    const wchar_t* extension;
    const wchar_t* mime_type;
    int quality;
};

constexpr std::array<ExtensionEncoder, 3> kEncoders{{
    {L".png", L"image/png", -1},
    {L".jpg", L"image/jpeg", 75},
    {L".bmp", L"image/bmp", -1},
}};

// The file name's text from its last "." (empty without one), in lower case.
std::wstring Extension(const std::wstring& path) {
    const std::size_t name = path.find_last_of(L'/');
    const std::size_t dot = path.find_last_of(L'.');
    if (dot == std::wstring::npos || (name != std::wstring::npos && dot < name)) {
        return {};
    }
    std::wstring extension = path.substr(dot);
    for (wchar_t& c : extension) {
        if (c >= L'A' && c <= L'Z') {
            c = static_cast<wchar_t>(c - L'A' + L'a');
        }
    }
    return extension;
}

[[noreturn]] void FailSave(const std::wstring& target, const std::string& reason) {
    throw core::invalid_operation_exception("Cannot save the image '" + core::wide_to_utf8(target) +
                                            "': " + reason);
}

[[noreturn]] void FailSave(const std::wstring& target, std::int32_t status) {
    FailSave(target, core::wide_to_utf8(ImageProcessor::GetStatusText(status)));
}

// A refused write keeps the status text for it; other system failures give the system's text.
[[noreturn]] void FailWrite(const std::wstring& target, int error) {
    if (error == EACCES || error == EPERM || error == EROFS) {
        FailSave(target, ImageProcessor::WriteDenied);
    }
    FailSave(target, core::system_error_text(static_cast<std::uint32_t>(error)));
}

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

// Opaque colour in the encoder's input format; transparent parts are laid over black.
QImage OpaqueColour(const QImage& image) {
    if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_RGB888) {
        return image;
    }
    if (image.hasAlphaChannel()) {
        QImage premultiplied = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        premultiplied.reinterpretAsFormat(QImage::Format_RGB32);
        return premultiplied;
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

TargetEncoder EncoderForTarget(const std::wstring& target) {
    const std::wstring extension = Extension(target);
    for (const ExtensionEncoder& entry : kEncoders) {
        if (extension == entry.extension) {
            TargetEncoder encoder;
            encoder.quality = entry.quality;
            if (ImageProcessor::instance()->GetEncoderClsid(entry.mime_type, encoder.format) < 0) {
                throw core::invalid_operation_exception(
                    "Cannot get the " + core::wide_to_utf8(entry.mime_type) + " encoder.");
            }
            return encoder;
        }
    }
    FailSave(target, ImageProcessor::UnknownImageFormat);
}

void EncodeAndWrite(const QImage& image, const std::wstring& target, const TargetEncoder& encoder) {
    QByteArray encoded;
    encoded.reserve(static_cast<qsizetype>(image.width()) * image.height() / 2 + 4096);
    {
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, QByteArray::fromStdString(encoder.format));
        if (encoder.quality >= 0) {
            writer.setQuality(encoder.quality);
        }
        if (!writer.write(OpaqueColour(image))) {
            FailSave(target, WriterStatus(writer.error()));
        }
    }
    const int error = WriteFileAtomically(core::to_path(target), encoded.constData(),
                                          static_cast<std::size_t>(encoded.size()));
    if (error != 0) {
        FailWrite(target, error);
    }
}

}  // namespace Engine::Graphics::Imaging
