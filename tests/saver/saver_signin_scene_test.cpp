// The screensaver's picture around a failed sign-in: the dropped account context withdraws the
// scene on screen as it goes, in whichever order its own scene and the welcome picture came up;
// the welcome picture is on screen again after the failure, while a context kept after the
// failure (its stored photos) keeps its own scene.
#include <gtest/gtest.h>

#include "engine/graphics/scene_manager.h"
#include "host/game_loop.h"
#include "logic/events/events.h"
#include "logic/slideshow/scene.h"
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
    };
    const Case cases[] = {
        {"context, welcome, dropped", true, true, WelcomeScene},
        {"welcome, context, dropped", false, true, WelcomeScene},
        {"welcome, context, kept", false, false, SinglePhotoScene},
    };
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
        model->Fire(Event::AccountLogInFailed(Guest, L"refused"));
        EXPECT_EQ(TypeOnScreen(), c.shownAfter);
        if (!c.contextDropped) {
            EXPECT_EQ(SceneOnScreen(), contextScene);
        }
        Render::SceneManager::instance()->RemoveRenderable(L"Scene");
    }
}

}  // namespace
