#pragma once
// Moving pictures between Qt and the image processor's bitmaps: a QImage as opaque 24-bit colour
// (transparent parts laid over black) with its resolution, and a bitmap seen as a QImage without
// copying. Any thread; nothing is thrown.
#include <QImage>

#include "engine/graphics/imaging/bitmap.h"

namespace Engine::Graphics::Imaging {

Bitmap BitmapFromImage(const QImage& image);

// A view of the bitmap's pixels (Format_RGB888) with its resolution; valid while they are.
QImage ImageView(const Bitmap& bitmap);

}  // namespace Engine::Graphics::Imaging
