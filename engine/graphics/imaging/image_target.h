#pragma once
// Encoding a bitmap for a target file and writing it in one piece. The encoder is chosen by the
// target's extension from a fixed table: ".jpg" by libjpeg-turbo at quality 75, ".png" and ".bmp"
// by the registered writers of other formats (other_formats.h). Any thread; failures throw
// core::invalid_operation_exception with the save texts of the image processor.
#include <string>

#include "engine/graphics/imaging/bitmap.h"
#include "engine/graphics/imaging/jpeg_encoder.h"

namespace Engine::Graphics::Imaging {

struct TargetEncoder {
    std::string format;    // the encoder's format name
    int quality = -1;      // -1: the encoder's own default
    bool libjpeg = false;  // encoded by libjpeg-turbo, not by a registered writer
};

// The encoder for the target's extension; an unknown extension or a missing encoder throws.
TargetEncoder EncoderForTarget(const std::wstring& target);

// Writes a JPEG encoded by libjpeg-turbo; an empty one is a failure of the encoder.
void WriteJpeg(const EncodedJpeg& encoded, const std::wstring& target);

void EncodeAndWrite(const Bitmap& bitmap, const std::wstring& target, const TargetEncoder& encoder);

}  // namespace Engine::Graphics::Imaging
