#pragma once
// The client's provider: the shared provider of both programs plus the update context, the stack
// of saved application states and the bars-shown flag. The state stack and PanelsShown belong to
// the user-interface thread; the rest may be used from any thread. Nothing here throws on its
// own account.
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "host/provider_model.h"
#include "logic/slideshow/playlist.h"

namespace Logic {
class SceneMessage;
}

namespace Client {

class ApplicationState;
class UpdateContext;

class Model : public ProviderModel {
public:
    Model();
    ~Model() override;

    void SetUpdateContext(const std::shared_ptr<UpdateContext>& update);
    bool IsUpdateDownloading() const;

    // The saved state on top of the stack (it stays there); empty (logged) when none.
    std::shared_ptr<ApplicationState> RestoreState();
    void PushState(const std::shared_ptr<ApplicationState>& state);

    // Whether the bars over the canvas are shown (user-interface thread).
    bool PanelsShown = true;

    // What the sign-in view says the next time it opens, and the address it fills in: why it
    // was opened, when a sign-in it did not start failed or the service refused the account's
    // credential (user-interface thread; the view empties it once shown).
    struct SignInNotice {
        std::wstring login;
        std::wstring message;
    };
    SignInNotice Notice;

    // The program's own scenes, shown while no account's scene is: the welcome picture from the
    // first frame, and in place of a withdrawn account's scene a message: sign in; or, while
    // the service is not connected, the reason every other place gives (NotConnectedReason: its
    // identity could not be verified), else connect to the Internet. Any thread.
    void ShowWelcome();
    void ShowMessage();
    // The message follows the connection state while it is shown; one that would say the same
    // again is left in place.
    void OnConnectionChanged();
    // The type of the own scene shown now (3, 4, 5, 6), 0 while an account's scene is shown.
    int GetOwnSceneType() const { return ownScene_.load(); }

    // Until an account's first photo is on screen its scene shows the status message put in
    // place of the own scene it follows: the sign-in under way, then, once signed in, the
    // photos on their way or, without any, how to add some. Any thread.
    static constexpr wchar_t SigningInText[] = L"Signing in to Lumivale...";
    static constexpr wchar_t LoadingPhotosText[] = L"Loading your photos...";
    static constexpr const wchar_t* NoPhotosText = Logic::NoPhotosNotice;
    // The sign-in has succeeded: the status message says what comes next (first, that the
    // account's store is held by another program, when the sign-in found it so).
    void OnSignedIn();
    // The status message's text; empty once it is gone.
    std::wstring StatusText() const;

    void SetScene(const std::shared_ptr<Logic::IScene>& scene) override;
    void RemoveScene() override;

private:
    void ShowOwnScene(int type);
    // The message that says why nobody is signed in, as the connection stands.
    int MessageType() const;

    std::atomic<int> ownScene_{0};
    // The reason the own scene of type 6 says (ShowOwnScene's lock).
    std::mutex ownLock_;
    std::wstring ownReason_;
    mutable std::mutex statusLock_;
    std::weak_ptr<Logic::SceneMessage> status_;  // the account's scene holds it while shown
    std::shared_ptr<UpdateContext> update_;
    std::deque<std::shared_ptr<ApplicationState>> stateStack_;
};

}  // namespace Client
