#pragma once
// Encoding a picture for a target file and writing it in one piece. The encoder is chosen by the
// target's extension from a fixed table (".png", ".jpg" at quality 75, ".bmp"); the picture is
// written as opaque 24-bit colour, transparent parts over black. Any thread; failures throw
// core::invalid_operation_exception with the save texts of the image processor.
#include <QImage>
#include <string>

namespace Engine::Graphics::Imaging {

struct TargetEncoder {
    std::string format;  // the encoder's format name
    int quality = -1;    // -1: the encoder's own default
};

// The encoder for the target's extension; an unknown extension or a missing encoder throws.
TargetEncoder EncoderForTarget(const std::wstring& target);

void EncodeAndWrite(const QImage& image, const std::wstring& target, const TargetEncoder& encoder);

}  // namespace Engine::Graphics::Imaging
