#pragma once
// The GL tests' fixture: one QGuiApplication on the X server (xcb, Mesa software rendering with
// LP_NUM_THREADS threads, 2 unless the environment says otherwise), skipped with a message when no
// display exists at all; each test gets a renderer over an offscreen target with its own scene
// manager and a manual clock, and a temporary folder for image files.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/graphics/clock.h"
#include "engine/graphics/gl_renderer.h"
#include "engine/graphics/picture.h"
#include "engine/graphics/qt/offscreen_target.h"
#include "engine/graphics/scene_manager.h"

namespace Engine::Graphics::Render::testing {

// Creates the application on first use; false when there is no display to connect to.
bool StartApplication();

inline int Red(std::uint32_t argb) {
    return static_cast<int>((argb >> 16) & 0xFF);
}
inline int Green(std::uint32_t argb) {
    return static_cast<int>((argb >> 8) & 0xFF);
}
inline int Blue(std::uint32_t argb) {
    return static_cast<int>(argb & 0xFF);
}
inline int Alpha(std::uint32_t argb) {
    return static_cast<int>(argb >> 24);
}
// The largest difference of two colours over their four channels.
inline int ColourDistance(std::uint32_t a, std::uint32_t b) {
    return std::max({std::abs(Red(a) - Red(b)), std::abs(Green(a) - Green(b)),
                     std::abs(Blue(a) - Blue(b)), std::abs(Alpha(a) - Alpha(b))});
}
// Photos are held as luma and chroma: a colour comes back within this many levels.
constexpr int PictureLevels = 2;

class GLTest : public ::testing::Test {
protected:
    static constexpr int ViewWidth = 160;
    static constexpr int ViewHeight = 120;

    void SetUp() override;
    void TearDown() override;

    // Draws one frame and reads it back.
    FrameImage Frame();
    // Waits for decoding, then draws frames until the picture is in its texture.
    void Load(const Picture& picture);
    // Saves the image, makes its picture, registers it and loads it.
    std::shared_ptr<Picture> Show(const QImage& image, const std::string& name, bool fill,
                                  int rotation = 0);
    // Saves the image in the temporary folder; returns its path.
    std::wstring Save(const QImage& image, const std::string& name, const char* format = "PNG");
    static QImage Solid(int width, int height, std::uint32_t argb);

    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<SceneManager> scenes;
    std::shared_ptr<OffscreenTarget> target;
    std::shared_ptr<OpenGLRenderer> renderer;
    std::unique_ptr<QTemporaryDir> folder;
};

}  // namespace Engine::Graphics::Render::testing
