#pragma once
// The Qt image behind a Bitmap (private to the engine), kept as non-premultiplied ARGB32.
#include <QImage>

#include "engine/graphics/bitmap.h"

namespace Engine::Graphics::Render {

struct Bitmap::Data {
    QImage Image;
};

// The image of a bitmap; a null image for an empty pointer or a null bitmap.
QImage ImageOf(const std::shared_ptr<Bitmap>& bitmap);

}  // namespace Engine::Graphics::Render
