/*
 * Chooses an encoder from the target's extension, encodes the bitmap completely in memory and only
 * then hands the bytes to one atomic write. A caller first gets a TargetEncoder from
 * EncoderForTarget and later passes it to EncodeAndWrite, so an unsupported extension fails before
 * a pixel is encoded. JPEG data goes through EncodeJpeg and WriteJpeg, the rest through the
 * registered formats, and both paths meet in Write. Error numbers and status codes are turned into
 * exceptions on the way.
 */
#include "engine/graphics/imaging/image_target.h"

#include <array>
#include <cerrno>

#include "core/exceptions.h"
#include "core/text.h"
#include "engine/graphics/imaging/atomic_file.h"
#include "engine/graphics/imaging/image_processor.h"
#include "engine/graphics/imaging/jpeg_encoder.h"
#include "engine/graphics/imaging/other_formats.h"

namespace Engine::Graphics::Imaging {

namespace {

struct ExtensionEncoder {
    const wchar_t* extension;
    const wchar_t* mime_type;
    int quality;
    bool libjpeg;
};

// Extensions must be lower case and include the dot, because they are compared with the result of
// Extension as a whole; ".jpeg", for example, matches no row and is refused.
constexpr std::array<ExtensionEncoder, 3> kEncoders{{
    {L".png", L"image/png", -1, false},
    {L".jpg", L"image/jpeg", 75, true},
    {L".bmp", L"image/bmp", -1, false},
}};

// The file name's text from its last "." (empty without one), in lower case.
std::wstring Extension(const std::wstring& path) {
    // A dot before the last slash belongs to a directory: "/a.b/photo" has its dot at 2 and its
    // last slash at 4, so it has no extension.
    const std::size_t name = path.find_last_of(L'/');
    const std::size_t dot = path.find_last_of(L'.');
    if (dot == std::wstring::npos || (name != std::wstring::npos && dot < name)) {
        return {};
    }
    std::wstring extension = path.substr(dot);
    // Only ASCII letters are folded, so the result does not depend on the locale.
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

void Write(const std::wstring& target, const void* data, std::size_t size) {
    const int error = WriteFileAtomically(core::to_path(target), data, size);
    if (error != 0) {
        FailWrite(target, error);
    }
}

}  // namespace

TargetEncoder EncoderForTarget(const std::wstring& target) {
    const std::wstring extension = Extension(target);
    for (const ExtensionEncoder& entry : kEncoders) {
        if (extension == entry.extension) {
            TargetEncoder encoder;
            encoder.quality = entry.quality;
            encoder.libjpeg = entry.libjpeg;
            if (entry.libjpeg) {
                encoder.format = "jpeg";
                return encoder;
            }
            // A negative result means that no encoder was found for the type; otherwise the call
            // has filled in encoder.format.
            if (ImageProcessor::instance()->GetEncoderClsid(entry.mime_type, encoder.format) < 0) {
                throw core::invalid_operation_exception(
                    "Cannot get the " + core::wide_to_utf8(entry.mime_type) + " encoder.");
            }
            return encoder;
        }
    }
    FailSave(target, ImageProcessor::UnknownImageFormat);
}

void WriteJpeg(const EncodedJpeg& encoded, const std::wstring& target) {
    // EncodeJpeg reports failure only through an empty result, so it becomes an exception here,
    // before the target is touched.
    if (encoded.size == 0) {
        FailSave(target, ImageProcessor::GenericError);
    }
    Write(target, encoded.bytes.get(), encoded.size);
}

void EncodeAndWrite(const Bitmap& bitmap, const std::wstring& target,
                    const TargetEncoder& encoder) {
    if (encoder.libjpeg) {
        WriteJpeg(EncodeJpeg(bitmap, encoder.quality), target);
        return;
    }
    // Known to be there: the encoder was found before.
    std::string encoded;
    const std::int32_t status =
        GetOtherFormats()->Encode(bitmap, encoder.format, encoder.quality, encoded);
    // The bytes are used only after Ok, so a failed encoding never reaches the target file.
    if (status != ImageProcessor::Ok) {
        FailSave(target, status);
    }
    Write(target, encoded.data(), encoded.size());
}

}  // namespace Engine::Graphics::Imaging
