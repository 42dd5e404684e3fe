// Compiled without Qt's headers: the non-graphical logic reaches the image processor through its
// public header alone.
#include "engine/graphics/imaging/image_processor.h"

#ifdef QT_VERSION
#error "the image processor's public header must not bring in Qt"
#endif

namespace Engine::Graphics::Imaging {

void PrepareWithoutQt(const std::wstring& source) {
    ImageProcessor::instance()->ResizeAndSave(source, L"out.jpg", 1600, 1200, NeverEnlarge);
}

}  // namespace Engine::Graphics::Imaging
