#include "saver/model.h"

#include "core/format.h"
#include "core/log/logger.h"
#include "engine/graphics/scene_manager.h"
#include "logic/account/context/slideshow_state.h"
#include "logic/account/context/user_context.h"
#include "logic/slideshow/playlist.h"
#include "logic/slideshow/scene.h"
#include "logic/slideshow/slideshow_context.h"

namespace Saver {
namespace {

// The welcome picture's scene type.
constexpr int WelcomeType = 5;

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
    noPhotos_ = false;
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
    if (SlideshowEmptied()) {
        // Its slideshow would say it has no photo: the picture of an account without photos.
        SetScene(BuildScene(WelcomeType));
        sceneType_ = WelcomeType;
        noPhotos_ = true;
        return true;
    }
    SetScene(scene);
    sceneType_ = 0;
    noPhotos_ = false;
    return true;
}

bool Model::ShowNoPhotosScene() {
    if (!SlideshowEmptied() || !AccountSceneShown()) {
        return false;
    }
    core::log::write(4, L"SAVER: The account's last photo went: the welcome picture is shown.");
    return ShowAccountScene();
}

bool Model::ShowPhotosAgain() {
    if (!noPhotos_ || SlideshowEmptied()) {
        return false;
    }
    core::log::write(4, L"SAVER: The account has photos again: its slideshow is shown.");
    return ShowAccountScene();
}

bool Model::AccountSceneShown() {
    auto context = GetUserContext();
    auto* holder = context ? context->GetSlideshow() : nullptr;
    std::shared_ptr<Engine::Graphics::Render::IRenderable> scene =
        holder ? holder->GetScene() : nullptr;
    return scene && Engine::Graphics::Render::SceneManager::instance()->GetRenderable(
                        scene->GetName()) == scene;
}

bool Model::SlideshowEmptied() {
    auto context = GetUserContext();
    auto* holder =
        context ? dynamic_cast<Logic::SlideshowContext*>(context->GetSlideshow()) : nullptr;
    auto playlist = holder ? holder->GetPlaylist() : nullptr;
    return playlist && playlist->GetEmptyNotice() == Logic::NoPhotosNotice;
}

}  // namespace Saver
