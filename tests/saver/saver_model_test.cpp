// The screensaver's model: its own scenes change only when the requested type changes, the
// account's scene comes back in their place, and the update operations are not supported.
#include <gtest/gtest.h>

#include "engine/graphics/scene_manager.h"
#include "logic/slideshow/scene.h"
#include "saver/model.h"
#include "tests/client/client_fixture.h"
#include "tests/saver/scene_on_screen.h"

CLIENT_TEST_LEAK_SUPPRESSIONS

namespace {

using lumivale::test::SceneOnScreen;

TEST(SaverModelTest, SceneTypesChangeOnlyOnANewType) {
    lumivale::test::EnsureApplication();
    auto model = std::make_shared<Saver::Model>();
    EXPECT_EQ(model->GetSceneType(), 0);
    model->SetSceneType(5);
    const auto welcome = SceneOnScreen();
    ASSERT_NE(welcome, nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<Logic::IScene>(welcome)->GetType(), 5);
    model->SetSceneType(5);
    EXPECT_EQ(SceneOnScreen(), welcome) << "the same type again changes nothing";

    for (int type : {4, 3}) {
        model->SetSceneType(type);
        ASSERT_NE(SceneOnScreen(), nullptr);
        EXPECT_NE(SceneOnScreen(), welcome);
        EXPECT_EQ(model->GetSceneType(), type);
    }
    const auto message = SceneOnScreen();
    model->SetSceneType(3);
    EXPECT_EQ(SceneOnScreen(), message);

    // Without an account there is no scene of its own to bring back.
    EXPECT_FALSE(model->ShowAccountScene());
    EXPECT_EQ(model->GetSceneType(), 3);
    EXPECT_FALSE(model->IsScenePlaying());
    Engine::Graphics::Render::SceneManager::instance()->RemoveRenderable(L"Scene");
}

TEST(SaverModelTest, UpdateOperationsAreNotSupported) {
    Saver::Model model;
    try {
        model.IsUpdateDownloading();
        FAIL() << "no throw";
    } catch (long code) {
        EXPECT_EQ(static_cast<unsigned long>(code) & 0xFFFFFFFFu, 0x80004001u);
    }
    EXPECT_THROW(model.SetUpdateContext(nullptr), long);
}

}  // namespace
