#pragma once
// The image formats beyond JPEG (reading any format Qt knows, writing PNG and BMP, and smooth
// enlarging), supplied by the Qt half of the image processor: a program that links it has them
// registered before main; one that links only the JPEG half has none, and then those sources
// are of an unknown format and those encoders are missing. The registered object is immutable
// and used from any thread.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/graphics/imaging/bitmap.h"
#include "engine/graphics/imaging/image_geometry.h"
#include "engine/graphics/imaging/source_file.h"

namespace Engine::Graphics::Imaging {

// One source file opened by a reader of another format. Belongs to one thread.
class FormatReader {
public:
    enum class Header { Read, UnknownFormat, Damaged };

    virtual ~FormatReader() = default;
    // The stored size and whether the recorded orientation turns it by 90°.
    virtual Header ReadHeader(ImageSize& stored, bool& turned) = 0;
    // The picture as shown, decoded at about the stored size given when the format can shrink
    // while decoding (else at full size); false when decoding fails.
    virtual bool Decode(ImageSize stored_size, bool shrink, Bitmap& shown) = 0;
};

// The formats beyond JPEG, registered once by the Qt half; immutable, any thread.
class OtherFormats {
public:
    virtual ~OtherFormats() = default;
    // The file must stay open for the reader's life.
    virtual std::unique_ptr<FormatReader> Open(const SourceFile& file) const = 0;
    // The position of the encoder for the MIME type among the installed ones (-1: none) and
    // its format name.
    virtual int EncoderIndex(const std::string& mime_type, std::string& format) const = 0;
    // The bitmap encoded by the named encoder; 0 or the image processor's status of the failure.
    virtual std::int32_t Encode(const Bitmap& bitmap, const std::string& format, int quality,
                                std::string& bytes) const = 0;
    // The bitmap scaled smoothly to a larger size.
    virtual Bitmap Enlarge(const Bitmap& bitmap, ImageSize size) const = 0;
    // The largest picture a reader decodes, in bytes (0: no limit).
    virtual std::uint64_t DecodeLimit() const = 0;
};

// The registered formats, nullptr when the program has none.
const OtherFormats* GetOtherFormats();
// Called once by the Qt half while the program starts.
void RegisterOtherFormats(const OtherFormats* formats);

}  // namespace Engine::Graphics::Imaging
