#pragma once
// The scene the screensaver's scene manager shows now, and the scene types the suites of this
// folder ask for.
#include <memory>

#include "engine/graphics/scene_manager.h"

namespace lumivale::test {

inline constexpr int SinglePhotoScene = 2;
inline constexpr int ConnectMessageScene = 4;
inline constexpr int WelcomeScene = 5;

inline std::shared_ptr<Engine::Graphics::Render::IRenderable> SceneOnScreen() {
    return Engine::Graphics::Render::SceneManager::instance()->GetRenderable(L"Scene");
}

}  // namespace lumivale::test
