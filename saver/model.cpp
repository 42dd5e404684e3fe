#include "saver/model.h"

#include "core/format.h"
#include "core/log/logger.h"
#include "engine/graphics/scene_manager.h"
#include "logic/account/context/slideshow_state.h"
#include "logic/account/context/user_context.h"
#include "logic/slideshow/scene.h"

namespace Saver {
namespace {

// The main picture of a scene type: the message picture for the messages, the welcome picture
// for the welcome scene, the fallback sign otherwise.
unsigned MainImage(int type) {
    if (type == 3 || type == 4 || type == 6) {
        return 135;
    }
    return type == 5 ? 138 : 139;
}

}  // namespace

void Model::SetUpdateContext(const std::shared_ptr<Client::UpdateContext>& /*update*/) {
    throw ENotImpl;
}

bool Model::IsUpdateDownloading() const {
    throw ENotImpl;
}

void Model::SetSceneType(int type) {
    if (type == sceneType_) {
        return;
    }
    sceneType_ = type;
    core::log::write(4, core::format(L"SAVER: SceneType: %d.", type));
    SetScene(BuildScene(type));
}

std::shared_ptr<Logic::IScene> Model::BuildScene(int type) const {
    // The reason's message says the reason of the moment: the certificate, or why the sign-in
    // stopped.
    if (type == 6) {
        return Logic::CreateReasonScene(*this, MainImage(type));
    }
    return Logic::CreateScene(type, std::weak_ptr<Logic::IRecordCacheProvider>(), 164, 136,
                              MainImage(type), 139);
}

bool Model::ShowSceneTypeAgain() {
    if (sceneType_ == 0) {
        return false;
    }
    const auto scene = BuildScene(sceneType_);
    if (!scene) {
        return false;
    }
    auto& scenes = *Engine::Graphics::Render::SceneManager::instance();
    // Added only under a free name, in one locked step: a scene put up meanwhile stays.
    scenes.AddRenderable(scene);
    if (scenes.GetRenderable(scene->GetName()) != scene) {
        return false;
    }
    core::log::write(4, core::format(L"SAVER: SceneType: %d shown again.", sceneType_));
    return true;
}

bool Model::ShowAccountScene() {
    auto context = GetUserContext();
    auto* holder = context ? context->GetSlideshow() : nullptr;
    auto scene = holder ? holder->GetScene() : nullptr;
    if (!scene) {
        return false;
    }
    SetScene(scene);
    sceneType_ = 0;
    return true;
}

}  // namespace Saver
