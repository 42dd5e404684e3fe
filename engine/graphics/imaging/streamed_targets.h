#pragma once
// The image processor's path for an upright JPEG whose largest target is a JPEG (the upload
// copy and its thumbnail): the source streams through the scale into the encoder of the largest
// target line by line, and every other target is scaled from those same lines into a bitmap of
// its own. Nothing the size of the largest picture is held. Targets are written in order, each
// whole. Calling thread; failures throw core::invalid_operation_exception like the other path.
#include <cstddef>
#include <vector>

#include "engine/graphics/imaging/image_geometry.h"
#include "engine/graphics/imaging/image_processor.h"
#include "engine/graphics/imaging/image_source.h"
#include "engine/graphics/imaging/image_target.h"

namespace Engine::Graphics::Imaging {

// sizes[i] is the size of targets[i]; sizes[largest] holds every other size and is a JPEG.
void StreamTargets(ImageSource& source, const std::vector<ResizeTarget>& targets,
                   const std::vector<TargetEncoder>& encoders, const std::vector<ImageSize>& sizes,
                   std::size_t largest);

}  // namespace Engine::Graphics::Imaging
