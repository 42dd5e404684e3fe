/*
 * Adapts the logic layer's scaler interface to the shared image processor: each call turns its
 * signed box sides and its enlarge switch into unsigned sides and flag bits, then forwards to
 * ImageProcessor::instance(). No state is kept between calls and nothing is caught here, so an
 * exception reaches the caller as it was thrown.
 */
#include "engine/graphics/image_services/image_scaler.h"

#include <algorithm>

#include "engine/graphics/imaging/image_geometry.h"
#include "engine/graphics/imaging/image_processor.h"

namespace lumivale::imaging {

namespace {

using Engine::Graphics::Imaging::ImageProcessor;

// A negative side becomes 0 instead of wrapping to a huge unsigned box; FitSize then makes a 1 x 1
// picture of a non-empty source.
std::uint32_t Side(int value) {
    return static_cast<std::uint32_t>(std::max(value, 0));
}

std::uint32_t Flags(bool enlarge) {
    return enlarge ? 0U : Engine::Graphics::Imaging::NeverEnlarge;
}

}  // namespace

void ProcessorScaler::ResizeAndSave(const std::wstring& source, const std::wstring& target,
                                    int width, int height, bool enlarge) {
    ImageProcessor::instance()->ResizeAndSave(source, target, Side(width), Side(height),
                                              Flags(enlarge));
}

void ProcessorScaler::CheckPicture(const std::wstring& path) {
    ImageProcessor::instance()->CheckPicture(path);
}

void ProcessorScaler::ResizeAndSaveAll(const std::wstring& source,
                                       const std::vector<Target>& targets, bool enlarge) {
    std::vector<Engine::Graphics::Imaging::ResizeTarget> copies;
    for (const Target& target : targets) {
        copies.push_back({target.Path, Side(target.Width), Side(target.Height), Flags(enlarge)});
    }
    ImageProcessor::instance()->ResizeAndSave(source, copies);
}

void InstallImageScaler() {
    Logic::SetImageScaler(std::make_shared<ProcessorScaler>());
}

}  // namespace lumivale::imaging
