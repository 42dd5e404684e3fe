// The screensaver's picture around a failed sign-in: the dropped account context withdraws the
// scene on screen as it goes, in whichever order its own scene and the welcome picture came up;
// the welcome picture is on screen again after the failure, while a context kept after the
// failure (its stored photos) keeps its own scene. A sign-in stopped for a photo list's size
// shows why instead, in the message the client's places read too.
#include <gtest/gtest.h>

#include "core/format.h"
#include "engine/graphics/scene_manager.h"
#include "host/game_loop.h"
#include "logic/account/jobs/account_login.h"
#include "logic/account/jobs/refusal_text.h"
#include "logic/events/events.h"
#include "logic/slideshow/scene.h"
#include "logic/slideshow/scene_message.h"
#include "saver/model.h"
#include "saver/saver_mode.h"
#include "saver/saver_window.h"
#include "tests/client/client_fixture.h"
#include "tests/saver/scene_on_screen.h"

namespace {

using lumivale::test::SceneOnScreen;
using lumivale::test::SinglePhotoScene;
using lumivale::test::WelcomeScene;

namespace Render = Engine::Graphics::Render;
namespace Event = Logic::Event;

constexpr wchar_t Guest[] = L"guest@lumivale.com";
constexpr int MessageScene = 3;  // every message scene's type on screen

int TypeOnScreen() {
    const auto scene = std::dynamic_pointer_cast<Logic::IScene>(SceneOnScreen());
    return scene ? scene->GetType() : 0;
}

TEST(SaverSignInSceneTest, FailedSignInLeavesTheWelcomePictureUnlessTheContextStays) {
    lumivale::test::EnsureApplication();
    Saver::SetSaverMode(Saver::Mode::Saver);
    struct Case {
        const char* name;
        bool contextFirst;    // the context's scene came up before the welcome picture
        bool contextDropped;  // the failure drops the context (a kept one keeps its scene)
        int shownAfter;
        bool listRefused = false;  // the sign-in stopped on a photo list refused for its size
    };
    const Case cases[] = {
        {"context, welcome, dropped", true, true, WelcomeScene},
        {"welcome, context, dropped", false, true, WelcomeScene},
        {"welcome, context, kept", false, false, SinglePhotoScene},
        {"context, welcome, dropped, list refused", true, true, MessageScene, true},
        {"welcome, context, dropped, list refused", false, true, MessageScene, true},
    };
    const std::wstring refusal =
        core::format(Logic::LogInListTooLargeText, Guest, Logic::ListTooLargeText);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Client::CGameLoop loop;
        Saver::LVSaverWindow window(loop, false);
        const auto model = window.GetModel();
        const auto contextScene = Logic::CreateScene(SinglePhotoScene, {}, 164, 136, 137, 139);
        if (c.contextFirst) {
            model->SetScene(contextScene);
        }
        model->Fire(Event::AccountLogInStarted(Guest));
        if (!c.contextFirst) {
            model->SetScene(contextScene);
        }
        if (c.contextDropped) {
            model->RemoveScene();
        }
        // The sign-in leaves its reason before it says it failed; the next one clears it.
        model->SetSignInRefusal(c.listRefused ? refusal : std::wstring());
        model->Fire(Event::AccountLogInFailed(Guest, c.listRefused ? refusal : L"refused"));
        EXPECT_EQ(TypeOnScreen(), c.shownAfter);
        const auto message = std::dynamic_pointer_cast<Logic::SceneMessage>(SceneOnScreen());
        EXPECT_EQ(message ? message->GetText() : std::wstring(),
                  c.listRefused ? refusal : std::wstring());
        if (!c.contextDropped) {
            EXPECT_EQ(SceneOnScreen(), contextScene);
        }
        Render::SceneManager::instance()->RemoveRenderable(L"Scene");
    }
}

}  // namespace
