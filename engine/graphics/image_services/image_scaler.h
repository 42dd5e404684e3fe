#pragma once
// The logic layer's image scaler over the program's image processor
// (Engine::Graphics::Imaging::ImageProcessor): what the command-line client installs, and the
// tests with it, so that uploads and wallpapers are scaled by the real processor. Stateless and
// safe from any thread, like the processor; its failures pass through unchanged.
#include "logic/store/image_services.h"

namespace lumivale::imaging {

class ProcessorScaler : public Logic::IImageScaler {
public:
    void ResizeAndSave(const std::wstring& source, const std::wstring& target, int width,
                       int height, bool enlarge) override;
    void CheckPicture(const std::wstring& path) override;
    // One decode of the source for all copies.
    void ResizeAndSaveAll(const std::wstring& source, const std::vector<Target>& targets,
                          bool enlarge) override;
};

// Makes a ProcessorScaler the logic layer's scaler (Logic::SetImageScaler).
void InstallImageScaler();

}  // namespace lumivale::imaging
