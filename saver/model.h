#pragma once
// The screensaver's provider: the provider both programs share (event bus, account context,
// connection flag, slideshow reach) plus the choice of the screensaver's own scenes (welcome,
// "sign in" and "connect" messages, and the message of why the service is not in use or the
// sign-in stopped); the welcome picture also stands for an account whose last photo went. It has no
// update context: the two update operations throw E_NOTIMPL as a long. SetSceneType runs on the
// window's thread; the rest as the shared model.
#include <memory>

#include "host/provider_model.h"

namespace Client {
class UpdateContext;
}

namespace Logic {
class IScene;
}

namespace Saver {

class Model : public Client::ProviderModel {
public:
    static constexpr long ENotImpl = static_cast<long>(0x80004001L);

    Model() = default;
    ~Model() override = default;

    // Not supported here: each throws ENotImpl.
    [[noreturn]] void SetUpdateContext(const std::shared_ptr<Client::UpdateContext>& update);
    [[noreturn]] bool IsUpdateDownloading() const;

    // Shows one of the screensaver's scenes (3 "sign in" message, 4 "connect" message, 5
    // welcome); nothing when the type equals the last one requested here.
    void SetSceneType(int type);
    // Puts the account's own scene (its slideshow) back on screen in place of a screensaver
    // scene and forgets the last requested type; false when the account has no scene yet. Once
    // every photo of the account went (its slideshow would say it has none), the welcome picture
    // goes up instead, as for an account without photos.
    bool ShowAccountScene();
    // The account's last photo went while its slideshow is on screen: the welcome picture takes
    // its place; true then. A message scene on screen stays (ShowAccountScene follows it).
    bool ShowNoPhotosScene();
    // The account has photos again while that welcome picture stands for its empty slideshow:
    // the slideshow comes back; true then.
    bool ShowPhotosAgain();
    // Puts the last requested screensaver scene up again when no scene is on screen (a failed
    // sign-in's account context took it away as it was dropped); a scene that another thread put
    // up meanwhile stays. False when nothing was put up.
    bool ShowSceneTypeAgain();
    int GetSceneType() const { return sceneType_; }

private:
    // A new scene of that screensaver type.
    std::shared_ptr<Logic::IScene> BuildScene(int type) const;

    // The account's slideshow on screen, its photos all gone (the slideshow says so).
    bool AccountSceneShown();
    bool SlideshowEmptied();

    int sceneType_ = 0;
    // The welcome picture on screen stands for the account's emptied slideshow.
    bool noPhotos_ = false;
};

}  // namespace Saver
